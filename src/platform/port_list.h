// The present serial ports, as the system's device manager lists them.
#pragma once

#include <string>
#include <vector>

namespace tandor {

struct PortInfo {
  // The name shown to users: the friendly name, else the device description, e.g.
  // "TELNOVA Mobile Diag Interface (COM7)". UTF-8.
  std::string name;
  // Where the port can be opened on POSIX (a tty or pseudo-terminal path); empty on Windows.
  std::string device_path;
};

class PortList {
 public:
  virtual ~PortList() = default;

  // Fills `ports` with the present ports in enumeration order. false: the device list could not
  // be obtained (`ports` is then empty).
  virtual bool Enumerate(std::vector<PortInfo>& ports) = 0;
};

// The COM number a port name ends in: "... (COM12)" gives 12; 0 when it carries none.
int ComNumberSuffix(const std::string& name);

}  // namespace tandor
