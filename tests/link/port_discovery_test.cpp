#include "link/port_discovery.h"

#include <gtest/gtest.h>

#include "platform/testing/scripted_serial_port.h"

namespace tandor {
namespace {

struct FindCase {
  std::vector<std::string> names;
  bool found;
  int32_t port;
};

TEST(PortDiscoveryTest, FindDiagPortPicksTheFirstDiagOrQdloaderName) {
  const FindCase cases[] = {
      {.names = {"TELNOVA Mobile Diag Interface (COM7)"}, .found = true, .port = 7},
      // QDLOADER in any case.
      {.names = {"Qualcomm HS-USB qdLoader 9008 (COM5)"}, .found = true, .port = 5},
      {.names = {"Modem diag (COM4)"}, .found = false, .port = -1},  // "Diag" is case-sensitive
      {.names = {"Printer (COM1)", "A Diag (COM3)", "B Diag (COM9)"}, .found = true, .port = 3},
      {.names = {"Diag without a number"}, .found = false, .port = -1},  // no ")": passed over
      {.names = {"Diag (COM)"}, .found = true, .port = 0},
      {.names = {"Diag (COMx2)"}, .found = true, .port = 0},
      // No "COM": the whole name, its first three characters dropped.
      {.names = {"Diag port)"}, .found = true, .port = 0},
      {.names = {"Diag (COM12) extra (COM3)"}, .found = true, .port = 12},
      {.names = {}, .found = false, .port = -1},
  };
  for (const FindCase& test : cases) {
    std::vector<PortInfo> ports;
    for (const std::string& name : test.names)
      ports.push_back({name, ""});
    FixedPortList list(ports);
    int32_t port = -1;
    EXPECT_EQ(FindDiagPort(list, port), test.found) << ::testing::PrintToString(test.names);
    EXPECT_EQ(port, test.port) << ::testing::PrintToString(test.names);
  }
}

// A name whose number is out of range names no port: the device is passed over rather than
// taken for COM2147483647 (the C conversion's saturated value) or a number cut down to fit.
TEST(PortDiscoveryTest, ComNumbersOutOfRangeNameNoPort) {
  EXPECT_EQ(ComNumberInName("Diag (COM99999999999)"), -1);
  EXPECT_EQ(ComNumberInName("Diag (COM4097)"), -1);
  EXPECT_EQ(ComNumberInName("Diag (COM4096)"), 4096);
  EXPECT_EQ(ComNumberInName("Diag (COM-3)"), -1);
  FixedPortList list(std::vector<PortInfo>{{"A Diag (COM99999999999)", ""}, {"B Diag (COM7)", ""}});
  int32_t port = -1;
  EXPECT_TRUE(FindDiagPort(list, port));
  EXPECT_EQ(port, 7);
}

// A registry link left behind by a device that went away, or one to /dev/null, is never the
// device's port, wherever it stands in the list; the presence test does not count it either.
TEST(PortDiscoveryTest, StaleEntriesArePassedOver) {
  FixedPortList list(std::vector<PortInfo>{
      {"AAA Diag (COM3)", "/tmp/gone", PortNode::kMissing},
      {"AAA Diag (COM4)", "/dev/null", PortNode::kNotSerial},
      {"TELNOVA Mobile Diag Interface (COM7)", "/dev/pts/7", PortNode::kSerialDevice}});
  int32_t port = -1;
  EXPECT_TRUE(FindDiagPort(list, port));
  EXPECT_EQ(port, 7);
  EXPECT_EQ(DiagPortAbsent(list, 3), 1);
  EXPECT_EQ(DiagPortAbsent(list, 4), 1);
  EXPECT_EQ(DiagPortAbsent(list, 7), 0);

  list.Set({{"AAA Diag (COM3)", "/tmp/gone", PortNode::kMissing}});
  port = -1;
  EXPECT_FALSE(FindDiagPort(list, port));
  EXPECT_EQ(port, -1);
}

TEST(PortDiscoveryTest, FindDiagPortLeavesThePortAloneWhenTheListFails) {
  FixedPortList list(std::vector<PortInfo>{{"Diag (COM7)", ""}});
  list.SetAvailable(false);
  int32_t port = 42;
  EXPECT_FALSE(FindDiagPort(list, port));
  EXPECT_EQ(port, 42);
}

TEST(PortDiscoveryTest, DiagPortAbsentLooksAtDiagNamesOnly) {
  FixedPortList list(std::vector<PortInfo>{{"Qualcomm HS-USB QDLoader 9008 (COM8)", ""},
                                           {"Qualcomm HS-USB Diagnostics 9008 (COM9)", ""}});
  EXPECT_EQ(DiagPortAbsent(list, 9), 0);
  EXPECT_EQ(DiagPortAbsent(list, 8), 1);  // a QDLoader port is not a Diag port
  // Slots the list does not fill hold 0, so COM 0 always counts as present.
  EXPECT_EQ(DiagPortAbsent(list, 0), 0);
  list.SetAvailable(false);
  EXPECT_EQ(DiagPortAbsent(list, 8), 0);
}

TEST(PortDiscoveryTest, DiagPortAbsentKeepsThirtyTwoPorts) {
  std::vector<PortInfo> ports;
  for (int com = 1; com <= 40; ++com)
    ports.push_back({"Diag (COM" + std::to_string(com) + ")", ""});
  FixedPortList list(ports);
  EXPECT_EQ(DiagPortAbsent(list, 32), 0);
  EXPECT_EQ(DiagPortAbsent(list, 33), 1);
}

}  // namespace
}  // namespace tandor
