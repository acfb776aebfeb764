#include "platform/port_holders.h"

namespace tandor {

// Windows names no process behind a COM port without a kernel handle search; the front ends then
// say only that another program holds the port.
std::vector<PortHolder> FindPortHolders(const std::string&) {
  return {};
}

std::vector<PortHolder> OtherPortHolders(const std::string&) {
  return {};
}

}  // namespace tandor
