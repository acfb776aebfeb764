// The port registry: a directory whose symbolic links are the present ports. A link's name is the
// port's friendly name ("TELNOVA Mobile Diag Interface (COM7)"), its target the device path. A
// simulated device re-enumerates by removing its link and creating another. Other tools rely on
// this layout; keep it as it is.
#pragma once

#include <string>

#include "platform/port_list.h"

namespace tandor {

class RegistryPortList final : public PortList {
 public:
  explicit RegistryPortList(std::string directory) : directory_(std::move(directory)) {}

  // Ports in COM number order (ComNumberOrder). Every link is listed, a stale one too, marked by
  // its node (a dangling link kMissing, one to a file, a folder or /dev/null kNotSerial), so that
  // a search passes over it and a user who names it hears what is wrong. A missing directory is
  // an empty list, not a failure: the device may simply not be plugged in yet.
  bool Enumerate(std::vector<PortInfo>& ports) override;

  const std::string& directory() const { return directory_; }

 private:
  std::string directory_;
};

}  // namespace tandor
