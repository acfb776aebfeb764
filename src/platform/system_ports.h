// The operating system's serial ports, for the programs. Tests and the simulator build their own
// SerialPort and PortList instead.
#pragma once

#include <memory>

#include "platform/port_list.h"
#include "platform/serial_port.h"

namespace tandor {

// The present ports of the machine (Windows: the Ports device class; POSIX: the port registry
// named by TANDOR_PORT_REGISTRY, and USB serial ports).
PortList& SystemPortList();

// A closed port that opens COM numbers of SystemPortList().
std::unique_ptr<SerialPort> CreateSystemSerialPort();

}  // namespace tandor
