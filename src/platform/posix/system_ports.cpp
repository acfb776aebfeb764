#include "platform/system_ports.h"

#include <cstdlib>

#include "platform/posix/posix_serial_port.h"
#include "platform/posix/registry_port_list.h"

namespace tandor {

PortList& SystemPortList() {
  static RegistryPortList registry([] {
    const char* directory = std::getenv("TANDOR_PORT_REGISTRY");
    return std::string(directory != nullptr ? directory : "");
  }());
  return registry;
}

std::unique_ptr<SerialPort> CreateSystemSerialPort() {
  return std::make_unique<PosixSerialPort>(&SystemPortList());
}

}  // namespace tandor
