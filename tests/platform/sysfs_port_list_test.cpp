// The sysfs port source against a fake sysfs tree laid out as the kernel does it (fake_sysfs.h).
#include "platform/posix/sysfs_port_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fake_sysfs.h"
#include "link/port_discovery.h"
#include "platform/posix/posix_serial_port.h"
#include "pseudo_terminal.h"

namespace tandor {
namespace {

namespace fs = std::filesystem;
using testing::FakeSysfs;
using testing::UsbStrings;

// Four USB strings reused by several tests, in the order FakeSysfs::AddDevice takes them; the
// first two are the ids that appear as "1e0e:..."-style text when the others are empty.
const UsbStrings kTelnova{"1e0e", "9001", "TELNOVA", "TELNOVA Mobile"};

TEST(SysfsPortList, NamesPortsFromTheirUsbStringsInComOrder) {
  FakeSysfs sysfs;
  sysfs.AddDevice("1-1", kTelnova);
  sysfs.AddTty("1-1", 0, "Mobile DIAG Interface", "ttyUSB0");
  sysfs.AddTty("1-1", 2, "", "ttyUSB10");
  sysfs.AddDevice("1-2", {"05c6", "9008", "Qualcomm CDMA Technologies MSM", "QHSUSB__BULK"});
  sysfs.AddTty("1-2", 0, "", "ttyUSB2");
  sysfs.AddDevice("1-3", {"2c7c", "0125", "", ""});
  sysfs.AddTty("1-3", 0, "", "ttyACM0");
  sysfs.AddDevice("1-4", {"1234", "5678", "Maker (COM3)", "Telecom COMBO"});
  sysfs.AddTty("1-4", 1, "modem", "ttyACM1");

  // Enumerate sorts by COM number, and that number follows the device node: ttyUSB0, ttyUSB2 and
  // ttyUSB10 give 100, 102 and 110, and ttyACM0 and ttyACM1 give 700 and 701, so the two ttys of
  // device 1-1 end up apart.
  const auto ports = sysfs.Enumerate();

  ASSERT_EQ(ports.size(), 5u);
  const std::string dev = sysfs.devices().string();
  // The interface string is not kept as written: "Mobile DIAG Interface" comes out as "Mobile Diag
  // Interface".
  EXPECT_EQ(ports[0].name, "TELNOVA Mobile Mobile Diag Interface (COM100)");
  EXPECT_EQ(ports[0].device_path, dev + "/ttyUSB0");
  // Vendor 05c6 with product 9008 gets a fixed name in place of its own manufacturer and product
  // strings.
  EXPECT_EQ(ports[1].name, "Qualcomm HS-USB QDLoader 9008 (COM102)");
  EXPECT_EQ(ports[1].device_path, dev + "/ttyUSB2");
  // An empty interface string falls back to "Interface" and the interface number, here 2.
  EXPECT_EQ(ports[2].name, "TELNOVA Mobile Interface 2 (COM110)");
  // With empty manufacturer and product strings the name is built from the vendor and product ids.
  EXPECT_EQ(ports[3].name, "USB device 2c7c:0125 Interface 0 (COM700)");
  EXPECT_EQ(ports[3].device_path, dev + "/ttyACM0");
  // Nothing in a device string can be taken for the COM number.
  EXPECT_EQ(ports[4].name, "Maker Com3 Telecom ComBO modem (COM701)");

  // The device's diagnostic port is the one port discovery picks, with the number it opens by.
  SysfsPortList list(sysfs.root().string(), sysfs.devices().string());
  int32_t port = 0;
  // FindDiagPort is given a real SysfsPortList over the same fake tree, so the choice is made from
  // the same names Enumerate produced.
  EXPECT_TRUE(FindDiagPort(list, port));
  EXPECT_EQ(port, 100);
  for (const PortInfo& info : ports) {
    // Both parsers must read the same number from each generated name; ports[4] shows that the
    // "(COM3)" in the maker string was turned into "Com3" so only the suffix carries a COM number.
    EXPECT_EQ(ComNumberInName(info.name), ComNumberSuffix(info.name)) << info.name;
  }
}

TEST(SysfsPortList, APortKeepsItsNumberWhenAnotherGoesAndWhenItComesBack) {
  FakeSysfs sysfs;
  sysfs.AddDevice("1-1", kTelnova);
  sysfs.AddTty("1-1", 0, "Diag", "ttyUSB0");
  sysfs.AddDevice("1-2", {"05c6", "9008", "", ""});
  sysfs.AddTty("1-2", 0, "", "ttyUSB1");
  ASSERT_EQ(sysfs.Enumerate().size(), 2u);

  // Unplugging ttyUSB0 leaves the 9008 device on COM101, its ttyUSB1 number, not the first place
  // in the list.
  sysfs.Unplug("1-1", "ttyUSB0");
  auto ports = sysfs.Enumerate();
  ASSERT_EQ(ports.size(), 1u);
  EXPECT_EQ(ports[0].name, "Qualcomm HS-USB QDLoader 9008 (COM101)");

  sysfs.AddDevice("1-1", kTelnova);
  sysfs.AddTty("1-1", 0, "Diag", "ttyUSB0");
  ports = sysfs.Enumerate();
  ASSERT_EQ(ports.size(), 2u);
  // The returning device gets COM100 again because its node is again ttyUSB0.
  EXPECT_EQ(ports[0].name, "TELNOVA Mobile Diag (COM100)");
}

TEST(SysfsPortList, TtysWithoutAUsbDeviceAreNoPorts) {
  FakeSysfs sysfs;
  sysfs.AddDevice("1-1", kTelnova);
  sysfs.AddTty("1-1", 0, "Diag", "ttyUSB0");
  // The device went away while its class entry still stands.
  fs::remove_all(sysfs.root() / "devices");
  // A serial console and a tty with no device behind it.
  fs::create_directories(sysfs.root() / "class" / "tty" / "ttyS0" / "device");
  fs::create_directories(sysfs.root() / "class" / "tty" / "ttyACM3");

  // None of the three tty entries leads to a USB device, so Enumerate gives an empty list rather
  // than a failure.
  EXPECT_TRUE(sysfs.Enumerate().empty());
}

TEST(SysfsPortList, AMachineWithoutSysfsHasNoPorts) {
  SysfsPortList list("/nonexistent/sys");
  // The stale entry shows that Enumerate clears its output and still reports success when the
  // sysfs root does not exist.
  std::vector<PortInfo> ports{{"stale", ""}};
  EXPECT_TRUE(list.Enumerate(ports));
  EXPECT_TRUE(ports.empty());
}

TEST(SysfsPortList, ComNumbersFollowTheDeviceNode) {
  struct Case {
    const char* node;
    int com;
  };
  // The rule these cases show: ttyUSBn gives 100+n for n up to 511, ttyACMn gives 700+n for n up
  // to 255; a leading zero, a missing number, a trailing non-digit, another prefix or a number out
  // of range gives 0.
  const Case cases[] = {
      {"ttyUSB0", 100}, {"ttyUSB7", 107},   {"ttyUSB511", 611}, {"ttyUSB512", 0},
      {"ttyACM0", 700}, {"ttyACM255", 955}, {"ttyACM256", 0},   {"ttyUSB01", 0},
      {"ttyUSB", 0},    {"ttyUSB1a", 0},    {"ttyS0", 0},       {"ttyUSB0000", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SysfsPortList::ComNumberOfNode(c.node), c.com) << c.node;
  }
}

TEST(SysfsPortList, OpeningTheComNumberOpensTheDeviceNode) {
  PseudoTerminal pty;
  ASSERT_FALSE(pty.slave_path().empty());
  FakeSysfs sysfs;
  sysfs.AddDevice("1-1", kTelnova);
  sysfs.AddTty("1-1", 0, "Diag", "ttyUSB3");
  fs::create_directories(sysfs.devices());
  // The node path is a symlink to the pseudo-terminal's slave, so opening COM103, which is ttyUSB3
  // by the rule above, through the list reaches the pty, and the written byte comes back through
  // pty.Receive.
  fs::create_symlink(pty.slave_path(), sysfs.devices() / "ttyUSB3");
  SysfsPortList list(sysfs.root().string(), sysfs.devices().string());
  PosixSerialPort port(&list);

  ASSERT_TRUE(port.Open(103));
  const uint8_t byte = 0x7e;
  EXPECT_EQ(port.Write({&byte, 1}), 1u);
  EXPECT_EQ(pty.Receive(1), std::vector<uint8_t>{0x7e});
}

}  // namespace
}  // namespace tandor
