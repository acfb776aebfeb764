// Why a port is not the device's, or could not be opened, named as it is: the front ends turn
// each problem into its own advice (plug the device in, pick another port, join a group, stop a
// program), where a single "in use by another program" would send the user the wrong way.
#pragma once

#include <string>

#include "platform/os_error.h"
#include "platform/port_list.h"

namespace tandor {

enum class PortProblem {
  kUnknown,           // the system gave no reason that says more
  kNoSuchDevice,      // nothing at the path, or the port is not listed
  kNotSerial,         // a file, a folder, or a device of another kind
  kPermissionDenied,  // this user may not open the device node
  kBusy,              // another program has the port for itself
};

// What is at `device_path`, told without opening it (opening a serial port raises its modem
// lines, which may reset a device). POSIX: a character device of a tty driver is a serial
// device; a dangling link or a missing node is missing; anything else is no serial device. When
// the kinds of tty driver cannot be read, any character device counts. Windows: ports have no
// device path; always kSerialDevice.
PortNode ExaminePortNode(const std::string& device_path);

// Why opening the port at `device_path` failed with `open_error` (the SerialPort's LastOsError
// of that open). An empty path (Windows) is judged by the error alone.
PortProblem ClassifyOpenFailure(const std::string& device_path, const OsError& open_error);

}  // namespace tandor
