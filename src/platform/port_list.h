// The present serial ports, as the system's device manager lists them.
#pragma once

#include <string>
#include <vector>

namespace tandor {

// What stands behind a listed port's device path, as far as the list can tell without opening
// it. Only the port registry can hold entries that outlive their device: a link whose
// pseudo-terminal is gone, or one that was pointed at something that is no serial port.
enum class PortNode {
  kSerialDevice,  // a serial device, or nothing known against it
  kMissing,       // nothing there: a dangling link, a device that went away
  kNotSerial,     // a file, a folder, or a device of another kind (/dev/null)
};

struct PortInfo {
  // The name shown to users: the friendly name, else the device description, e.g.
  // "TELNOVA Mobile Diag Interface (COM7)". UTF-8.
  std::string name;
  // Where the port can be opened on POSIX (a tty or pseudo-terminal path); empty on Windows.
  std::string device_path;
  PortNode node = PortNode::kSerialDevice;
};

// A listed port that can be a device at all: a stale entry (missing, or no serial device) is
// never taken for the device's port.
inline bool IsLivePort(const PortInfo& port) {
  return port.node == PortNode::kSerialDevice;
}

class PortList {
 public:
  virtual ~PortList() = default;

  // Fills `ports` with the present ports in enumeration order. false: the device list could not
  // be obtained (`ports` is then empty).
  virtual bool Enumerate(std::vector<PortInfo>& ports) = 0;
};

// The highest COM number the system hands out: Windows' port database arbitrates COM1 to
// COM4096. A larger number in a name is no port number (never cut down to one that fits).
inline constexpr int kHighestComNumber = 4096;

// The COM number a port name ends in: "... (COM12)" gives 12; 0 when it carries none, or one
// above kHighestComNumber.
int ComNumberSuffix(const std::string& name);

// Port names in the order of their COM numbers, as a person counts them: "(COM7)" before
// "(COM11)". Names without a number come after those with one; equal numbers go by name.
bool ComNumberOrder(const std::string& a, const std::string& b);

}  // namespace tandor
