/*
 * Checks that FindPortHolders names a process that keeps a serial device open. A pseudo-terminal's
 * slave side stands in for the device and this test process is the holder; a path with no device
 * must give an empty list.
 */
#include "platform/port_holders.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "platform/posix/posix_serial_port.h"
#include "pseudo_terminal.h"

namespace tandor {
namespace {

// The kernel's short name for this process, which the holder's entry for this process must carry.
std::string OwnProgramName() {
  std::ifstream in("/proc/self/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

TEST(PortHolders, FindsTheProcessThatHoldsAPortOpen) {
  PseudoTerminal pty;
  ASSERT_FALSE(pty.slave_path().empty());
  const auto holds_self = [](const std::vector<PortHolder>& holders) {
    return std::any_of(holders.begin(), holders.end(),
                       [](const PortHolder& holder) { return holder.pid == ::getpid(); });
  };
  // Before the port is opened this process must not be listed, so the later match can only come
  // from the open.
  EXPECT_FALSE(holds_self(FindPortHolders(pty.slave_path())));

  PosixSerialPort port;
  ASSERT_TRUE(port.OpenPath(pty.slave_path()));
  const std::vector<PortHolder> holders = FindPortHolders(pty.slave_path());

  ASSERT_TRUE(holds_self(holders));
  const auto self = std::find_if(holders.begin(), holders.end(),
                                 [](const PortHolder& holder) { return holder.pid == ::getpid(); });
  EXPECT_EQ(self->name, OwnProgramName());
  EXPECT_FALSE(self->name.empty());
}

TEST(PortHolders, AMissingDeviceHasNoHolders) {
  EXPECT_TRUE(FindPortHolders("/nonexistent/ttyUSB0").empty());
}

}  // namespace
}  // namespace tandor
