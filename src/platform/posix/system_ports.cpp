#include "platform/system_ports.h"

#include <cstdlib>

#include "platform/posix/posix_serial_port.h"
#include "platform/posix/registry_port_list.h"
#include "platform/posix/sysfs_port_list.h"

namespace tandor {
namespace {

// The port registry's ports first, then the real USB serial ports: a simulated device named by
// TANDOR_PORT_REGISTRY is found before whatever is plugged into the machine.
class MachinePortList final : public PortList {
 public:
  explicit MachinePortList(std::string registry) : registry_(std::move(registry)) {}

  // false when either source fails: a partial list could report the device as gone.
  bool Enumerate(std::vector<PortInfo>& ports) override {
    std::vector<PortInfo> usb;
    if (!registry_.Enumerate(ports) || !usb_.Enumerate(usb)) {
      ports.clear();
      return false;
    }
    ports.insert(ports.end(), usb.begin(), usb.end());
    return true;
  }

 private:
  RegistryPortList registry_;
  SysfsPortList usb_;
};

}  // namespace

PortList& SystemPortList() {
  static MachinePortList ports([] {
    const char* directory = std::getenv("TANDOR_PORT_REGISTRY");
    return std::string(directory != nullptr ? directory : "");
  }());
  return ports;
}

std::unique_ptr<SerialPort> CreateSystemSerialPort() {
  return std::make_unique<PosixSerialPort>(&SystemPortList());
}

}  // namespace tandor
