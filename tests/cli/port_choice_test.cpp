// --port's parsing and the port it names in a list; the lines of the link trace.
#include "cli/port_choice.h"

#include <gtest/gtest.h>

#include <vector>

#include "cli/link_trace_file.h"
#include "platform/testing/scripted_serial_port.h"

namespace tandor::cli {
namespace {

TEST(PortChoiceTest, ComNamesAndPathsAreTold) {
  struct Case {
    const char* text;
    bool valid;
    int com;
    const char* path;
  };
  const Case cases[] = {
      {"COM7", true, 7, ""},
      {"com12", true, 12, ""},
      {"COM4096", true, 4096, ""},
      {"/dev/ttyUSB0", true, 0, "/dev/ttyUSB0"},
      {"./COM7", true, 0, "./COM7"},
      {"COM4097", false, 0, ""},
      {"COM99999999999", false, 0, ""},  // never wrapped or cut into a small number
      {"COM0", false, 0, ""},
      {"COM07", false, 0, ""},
      {"COM", false, 0, ""},
      {"COM7x", false, 0, ""},
      {"", false, 0, ""},
  };
  for (const Case& c : cases) {
    const std::optional<PortChoice> choice = ParsePortChoice(c.text);
    ASSERT_EQ(choice.has_value(), c.valid) << c.text;
    if (!choice) continue;
    EXPECT_EQ(choice->com, c.com) << c.text;
    EXPECT_EQ(choice->path, c.path) << c.text;
  }
}

const std::vector<PortInfo> kPorts = {
    {"AAA Diag (COM7)", "/tmp/gone", PortNode::kMissing},
    {"TELNOVA Mobile Diag Interface (COM7)", "/dev/pts/7", PortNode::kSerialDevice},
    {"Qualcomm HS-USB QDLoader 9008 (COM8)", "/dev/pts/8", PortNode::kSerialDevice},
    {"TELNOVA Mobile Diag Interface (COM9)", "/dev/pts/9", PortNode::kSerialDevice},
    {"Printer (COM1)", "/dev/ttyS0", PortNode::kSerialDevice},
};

TEST(PortChoiceTest, TheLivePortOfTheNumberOrPathIsFound) {
  EXPECT_EQ(FindChosenPort(kPorts, {.com = 7, .path = {}})->device_path, "/dev/pts/7");
  EXPECT_EQ(FindChosenPort(kPorts, {.com = 0, .path = "/dev/pts/9"})->name,
            "TELNOVA Mobile Diag Interface (COM9)");
  EXPECT_FALSE(FindChosenPort(kPorts, {.com = 5, .path = {}}).has_value());
  // Only a stale entry has the number: it is what the user named, to be reported as it is.
  const std::vector<PortInfo> stale = {kPorts[0]};
  EXPECT_EQ(FindChosenPort(stale, {.com = 7, .path = {}})->node, PortNode::kMissing);
}

std::vector<std::string> Names(PortList& list) {
  std::vector<PortInfo> ports;
  EXPECT_TRUE(list.Enumerate(ports));
  std::vector<std::string> names;
  for (const PortInfo& port : ports)
    names.push_back(port.name);
  return names;
}

TEST(PortChoiceTest, WhileTheChosenPortIsListedTheSearchSeesNoOtherDevicePort) {
  FixedPortList system(kPorts);
  ChosenPortList chosen(system, {.com = 9, .path = {}});
  EXPECT_EQ(Names(chosen),
            (std::vector<std::string>{"TELNOVA Mobile Diag Interface (COM9)", "Printer (COM1)"}));
  // The device starts again in download mode: its port is found by name as always.
  system.Set({kPorts[2], kPorts[4]});
  EXPECT_EQ(Names(chosen),
            (std::vector<std::string>{"Qualcomm HS-USB QDLoader 9008 (COM8)", "Printer (COM1)"}));
  // A chosen stale entry leaves nothing of the device's to find.
  system.Set(kPorts);
  ChosenPortList stale(system, {.com = 0, .path = "/tmp/gone"});
  EXPECT_EQ(Names(stale), (std::vector<std::string>{"AAA Diag (COM7)", "Printer (COM1)"}));
  system.SetAvailable(false);
  std::vector<PortInfo> ports;
  EXPECT_FALSE(chosen.Enumerate(ports));
}

TEST(LinkTraceFileTest, ALineHoldsTimeDirectionLengthCommandAndBytes) {
  const uint8_t nv_read[] = {0x26, 0x32, 0x02, 0x7E};
  EXPECT_EQ(LinkTraceFile::Line(12345, LinkDirection::kToDevice, LinkProtocol::kDiag, nv_read),
            "12.345 >    4 NV read                26 32 02 7e");
  // Flagged frames are named by the byte after the flag; an escaped code is unescaped.
  const uint8_t hello[] = {0x7E, 0x01, 0x51, 0x7E};
  EXPECT_EQ(LinkTraceFile::Line(5, LinkDirection::kFromDevice, LinkProtocol::kStreaming, hello),
            "0.005 <    4 hello                  7e 01 51 7e");
  const uint8_t escaped[] = {0x7E, 0x7D, 0x5D, 0x7E};
  EXPECT_NE(
      LinkTraceFile::Line(0, LinkDirection::kToDevice, LinkProtocol::kDmss, escaped).find(" ? "),
      std::string::npos);
  const uint8_t unknown[] = {0xEE};
  EXPECT_NE(
      LinkTraceFile::Line(0, LinkDirection::kToDevice, LinkProtocol::kDiag, unknown).find(" ? "),
      std::string::npos);
}

TEST(LinkTraceFileTest, ARawBlockIsSummarised) {
  std::vector<uint8_t> block(LinkTraceFile::kLongestFrame + 1, 0xAB);
  const std::string line =
      LinkTraceFile::Line(0, LinkDirection::kToDevice, LinkProtocol::kStreaming, block);
  EXPECT_NE(line.find("4097 raw block"), std::string::npos) << line;
  EXPECT_NE(line.find(" ... (4065 more bytes)"), std::string::npos) << line;
  EXPECT_LT(line.size(), 200u);
}

}  // namespace
}  // namespace tandor::cli
