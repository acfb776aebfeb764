// --port: the device's port named by the user, as a COM number ("COM7", any case) or as a device
// path ("/dev/ttyUSB0", or a port registry's pseudo-terminal). Without it the device is found by
// the name of its port, as always.
//
// The choice holds while the chosen port is listed: the search then sees no other port of the
// device, so a stale entry or a second device cannot be taken in its place (a chosen port that is
// itself a stale entry leaves the search nothing to find). When the chosen port
// goes away because the device starts again in another mode (its download port during an
// upgrade), the search sees every port again and finds it by name.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/port_list.h"

namespace tandor::cli {

struct PortChoice {
  int com = 0;       // COMn; 0 when a path was named
  std::string path;  // the device path; empty when a COM number was named
};

// The choice `text` names; nullopt when it names none: "COM" with other than 1 to
// kHighestComNumber (never wrapped or cut to a number that fits), or an empty text.
std::optional<PortChoice> ParsePortChoice(const std::string& text);
// Why `text` names no port, for the usage error.
std::string PortChoiceError(const std::string& text);

// The listed port the choice names: the one with that COM number (a live one before a stale one
// of the same number), or the one whose device path is that path or leads to the same file.
std::optional<PortInfo> FindChosenPort(const std::vector<PortInfo>& ports,
                                       const PortChoice& choice);

// The port list the service and the watcher search while a port is chosen (see above).
class ChosenPortList final : public PortList {
 public:
  ChosenPortList(PortList& ports, PortChoice choice) : ports_(ports), choice_(std::move(choice)) {}
  bool Enumerate(std::vector<PortInfo>& ports) override;

 private:
  PortList& ports_;
  PortChoice choice_;
};

}  // namespace tandor::cli
