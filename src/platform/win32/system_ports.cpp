/*
 * Supplies the Windows port list as one shared SetupAPI instance, and a new COM port object per
 * call.
 */
#include "platform/system_ports.h"

#include "platform/win32/setupapi_port_list.h"
#include "platform/win32/win32_serial_port.h"

namespace tandor {

PortList& SystemPortList() {
  static SetupApiPortList ports;
  return ports;
}

std::unique_ptr<SerialPort> CreateSystemSerialPort() {
  return std::make_unique<Win32SerialPort>();
}

}  // namespace tandor
