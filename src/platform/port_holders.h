// Who holds a port: when a port cannot be opened for exclusive use because another program has
// it (on Linux, for example, a modem manager that grabbed the device's serial ports), the front
// ends name that program and say how to free the port.
#pragma once

#include <string>
#include <vector>

namespace tandor {

struct PortHolder {
  int pid = 0;
  std::string name;  // the program's name as the system keeps it (Linux: /proc/PID/comm)
};

// The processes that have the device at `device_path` open (the calling process included), in
// process id order. POSIX looks through /proc/*/fd; processes of other users are seen only with
// the rights to look into them. Empty where the system cannot tell (Windows: the port list gives
// no device path) or when `device_path` does not exist.
std::vector<PortHolder> FindPortHolders(const std::string& device_path);
// The same without the calling process: the programs that share the port with it.
std::vector<PortHolder> OtherPortHolders(const std::string& device_path);

}  // namespace tandor
