#include "platform/posix/registry_port_list.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tmp_dir.h"

namespace tandor {
namespace {

namespace fs = std::filesystem;

TEST(RegistryPortList, EverySymlinkIsAPortInNameOrder) {
  testing::TmpDir dir;
  fs::create_symlink("/dev/pts/9", dir.path() / "Qualcomm HS-USB QDLoader 9008 (COM8)");
  fs::create_symlink("/dev/pts/7", dir.path() / "TELNOVA Mobile Diag Interface (COM7)");
  std::ofstream(dir.path() / "not a port.txt") << "x";

  RegistryPortList list(dir.path().string());
  std::vector<PortInfo> ports;
  ASSERT_TRUE(list.Enumerate(ports));
  ASSERT_EQ(ports.size(), 2u);
  EXPECT_EQ(ports[0].name, "Qualcomm HS-USB QDLoader 9008 (COM8)");
  EXPECT_EQ(ports[0].device_path, "/dev/pts/9");
  EXPECT_EQ(ports[1].name, "TELNOVA Mobile Diag Interface (COM7)");
}

TEST(RegistryPortList, MissingDirectoryIsAnEmptyList) {
  RegistryPortList list("/nonexistent/tandor-registry");
  std::vector<PortInfo> ports{{"stale", ""}};
  EXPECT_TRUE(list.Enumerate(ports));
  EXPECT_TRUE(ports.empty());
}

}  // namespace
}  // namespace tandor
