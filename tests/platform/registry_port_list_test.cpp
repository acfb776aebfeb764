/*
 * Checks RegistryPortList, which lists the symbolic links in one folder as ports. Each link's name
 * becomes the port's name and its target becomes the device path. The tests cover ordering by the
 * COM number in the name, how each target is classed, and a folder that does not exist.
 */
#include "platform/posix/registry_port_list.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tmp_dir.h"

namespace tandor {
namespace {

namespace fs = std::filesystem;

TEST(RegistryPortList, EverySymlinkIsAPortInComNumberOrder) {
  testing::TmpDir dir;
  fs::create_symlink("/dev/pts/9", dir.path() / "Qualcomm HS-USB QDLoader 9008 (COM8)");
  fs::create_symlink("/dev/pts/7", dir.path() / "TELNOVA Mobile Diag Interface (COM7)");
  fs::create_symlink("/dev/pts/11", dir.path() / "A Diag (COM11)");
  fs::create_symlink("/dev/pts/12", dir.path() / "A port without a number");
  // A regular file, not a link, so it is left out: five entries are made and four are listed.
  std::ofstream(dir.path() / "not a port.txt") << "x";

  RegistryPortList list(dir.path().string());
  std::vector<PortInfo> ports;
  ASSERT_TRUE(list.Enumerate(ports));
  ASSERT_EQ(ports.size(), 4u);
  // By number as a person counts (7, 8, 11), not as text ("(COM11)" before "(COM7)").
  EXPECT_EQ(ports[0].name, "TELNOVA Mobile Diag Interface (COM7)");
  EXPECT_EQ(ports[0].device_path, "/dev/pts/7");
  EXPECT_EQ(ports[1].name, "Qualcomm HS-USB QDLoader 9008 (COM8)");
  EXPECT_EQ(ports[2].name, "A Diag (COM11)");
  EXPECT_EQ(ports[3].name, "A port without a number");
}

TEST(RegistryPortList, StaleLinksAreListedWithWhatTheyLeadTo) {
  testing::TmpDir dir;
  std::ofstream(dir.path() / "file") << "x";
  fs::create_directory(dir.path() / "folder");
  const fs::path registry = dir.path() / "ports";
  fs::create_directory(registry);
  fs::create_symlink(dir.path() / "gone", registry / "Diag (COM1)");
  fs::create_symlink(dir.path() / "file", registry / "Diag (COM2)");
  fs::create_symlink(dir.path() / "folder", registry / "Diag (COM3)");
  fs::create_symlink("/dev/null", registry / "Diag (COM4)");
  fs::create_symlink("/dev/ptmx", registry / "Diag (COM5)");  // a tty driver's node
  // A relative target is taken from the registry folder, so it reaches the file made above, while
  // device_path keeps the joined path without normalizing it.
  fs::create_symlink("../file", registry / "Diag (COM6)");    // relative to the registry

  RegistryPortList list(registry.string());
  std::vector<PortInfo> ports;
  ASSERT_TRUE(list.Enumerate(ports));
  ASSERT_EQ(ports.size(), 6u);
  // Only the tty node counts as a serial device. A missing target, a file, a folder and /dev/null
  // do not, and IsLivePort must agree in each case.
  const PortNode expected[] = {PortNode::kMissing,   PortNode::kNotSerial,    PortNode::kNotSerial,
                               PortNode::kNotSerial, PortNode::kSerialDevice, PortNode::kNotSerial};
  for (size_t i = 0; i < ports.size(); ++i) {
    EXPECT_EQ(ports[i].node, expected[i]) << ports[i].name;
    EXPECT_EQ(IsLivePort(ports[i]), expected[i] == PortNode::kSerialDevice) << ports[i].name;
  }
  EXPECT_EQ(ports[5].device_path, (registry / "../file").string());
}

TEST(RegistryPortList, MissingDirectoryIsAnEmptyList) {
  RegistryPortList list("/nonexistent/tandor-registry");
  // Filled beforehand, so the test shows that Enumerate clears the list rather than appending to
  // it.
  std::vector<PortInfo> ports{{"stale", ""}};
  EXPECT_TRUE(list.Enumerate(ports));
  EXPECT_TRUE(ports.empty());
}

}  // namespace
}  // namespace tandor
