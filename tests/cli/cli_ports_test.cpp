// Choosing the device's port (--port, detect --all, stale registry entries) and the link trace
// (--trace-link), with tandor-update and tandor-sim as real programs.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/posix/registry_port_list.h"
#include "sim_harness.h"

namespace tandor::testing {
namespace {

namespace fs = std::filesystem;

// Fixture on top of SimHarness that adds lookups in the simulator's port registry, the folder
// Path("ports") under the harness's temporary directory.
class CliPortsTest : public SimHarness {
 protected:
  // The device path behind the simulator's port whose name contains `text`.
  std::string DevicePath(const std::string& text) {
    // Lists the entries of the registry folder; the first entry whose display name holds `text`
    // wins, in the order Enumerate fills `listed`.
    RegistryPortList ports(Path("ports").string());
    std::vector<PortInfo> listed;
    ports.Enumerate(listed);
    for (const PortInfo& port : listed) {
      if (port.name.find(text) != std::string::npos) return port.device_path;
    }
    // An empty string means no entry's name holds `text`.
    return {};
  }

  // Registry entries a device that went away, or a careless script, leaves behind. Their names
  // sort before the simulator's "TELNOVA ... (COM7)" by text and by number alike.
  void AddStaleEntries() {
    const fs::path registry = Path("ports");
    // COM3 links to a path that is never created, so the link dangles; the tests expect it
    // reported as no device.
    fs::create_symlink(Path("gone-pty"), registry / "AAA Mobile Diag Interface (COM3)");
    // A regular file of one byte, so COM4's target exists but is not a terminal.
    std::ofstream(Path("plain-file")) << "x";
    fs::create_symlink(Path("plain-file"), registry / "AAA Mobile Diag Interface (COM4)");
    // /dev/null exists and is a character device, yet the tests expect it reported as not-serial,
    // like the plain file and the folder.
    fs::create_symlink("/dev/null", registry / "AAA Mobile Diag Interface (COM5)");
    fs::create_directory(Path("folder"));
    // COM6 points at a directory, the third not-serial case.
    fs::create_symlink(Path("folder"), registry / "AAA Mobile Diag Interface (COM6)");
  }
};

nlohmann::json LastJson(const std::string& out) {
  // Parses from the last '{' to the end, so the last object must have no nested object and nothing
  // but whitespace may follow it; output without any '{' makes substr throw std::out_of_range.
  return nlohmann::json::parse(out.substr(out.rfind('{')));
}

// Collects each line that starts with '{' as one JSON object, as --all --json prints one per line;
// other lines are skipped, and a '{' line that is not whole JSON makes parse throw.
std::vector<nlohmann::json> JsonLines(const std::string& out) {
  std::vector<nlohmann::json> objects;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.front() == '{') objects.push_back(nlohmann::json::parse(line));
  }
  return objects;
}

TEST_F(CliPortsTest, PortIsChosenByComNameAndByDevicePath) {
  StartSim(TANDOR_SIM_SAMPLE_STATE, "choose.json");
  // The lower-case "com7" still selects the port, which is reported back as "COM7".
  const ToolRun by_name = Tool({"detect", "--port", "com7", "--json"}, "by-name");
  ASSERT_EQ(by_name.status, 0) << by_name.out << by_name.err;
  EXPECT_EQ(LastJson(by_name.out).at("port"), "COM7");
  EXPECT_EQ(LastJson(by_name.out).at("mode"), "normal");

  // The device path behind the simulator's diagnostic entry; passing it as --port must select the
  // same COM7 entry as the name did.
  const std::string path = DevicePath("Diag");
  ASSERT_FALSE(path.empty());
  const ToolRun by_path = Tool({"detect", "--port", path, "--json"}, "by-path");
  ASSERT_EQ(by_path.status, 0) << by_path.out << by_path.err;
  EXPECT_EQ(LastJson(by_path.out).at("port"), "COM7");
  // Only the IMEI's length of fifteen is checked, not its digits.
  EXPECT_EQ(LastJson(by_path.out).at("imei").get<std::string>().size(), 15u);
}

TEST_F(CliPortsTest, StaleEntriesArePassedOverAndListedWithTheirProblem) {
  StartSim(TANDOR_SIM_SAMPLE_STATE, "stale.json");
  AddStaleEntries();
  // Without --port, detect must pass over the four stale entries that sort first and still settle
  // on COM7.
  const ToolRun found = Tool({"detect", "--json"}, "stale-detect");
  ASSERT_EQ(found.status, 0) << found.out << found.err;
  EXPECT_EQ(LastJson(found.out).at("port"), "COM7");

  const ToolRun listed = Tool({"detect", "--all", "--json"}, "stale-all");
  ASSERT_EQ(listed.status, 0) << listed.out << listed.err;
  std::map<std::string, std::string> states;
  for (const nlohmann::json& port : JsonLines(listed.out)) {
    // Only lines of kind "port" are kept, keyed by their COM name, so the device line and any
    // others are ignored.
    if (port.at("kind") == "port") states[port.at("port")] = port.at("state");
  }
  const std::map<std::string, std::string> expected = {{"COM3", "no-such-device"},
                                                       {"COM4", "not-serial"},
                                                       {"COM5", "not-serial"},
                                                       {"COM6", "not-serial"},
                                                       {"COM7", "present"}};
  // The whole map is compared, so an extra, missing or differently judged port fails alike.
  EXPECT_EQ(states, expected) << listed.out;

  // The text listing must show both the pseudo-terminal path behind COM7 and its full registry
  // name.
  const ToolRun text = Tool({"detect", "--all", "--lang", "en"}, "stale-all-text");
  EXPECT_NE(text.out.find(DevicePath("TELNOVA")), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("TELNOVA Mobile Diag Interface (COM7)"), std::string::npos) << text.out;
}

// Each problem in its own words, never "in use by another program" with a list of processes that
// merely have the same node open (the tool itself among them).
TEST_F(CliPortsTest, AChosenStalePortIsNamedAsItIs) {
  StartSim(TANDOR_SIM_SAMPLE_STATE, "named.json");
  AddStaleEntries();
  struct Case {
    std::string port;
    int status;
    std::string says;
  };
  // Each way of naming a bad port: the four stale entries by COM name, /dev/null and a node that
  // does not exist by raw path, and COM9, which no registry entry has; every case expects exit 3.
  const Case cases[] = {
      {"COM3", 3, "There is no device at COM3"},
      {"COM4", 3, "is not a serial device"},
      {"COM5", 3, "is not a serial device"},
      {"/dev/null", 3, "is not a serial device"},
      {"COM6", 3, "is not a serial device"},
      {Path("no-such-node").string(), 3, "There is no device at"},
      {"COM9", 3, "There is no port COM9"},
  };
  for (const Case& c : cases) {
    const ToolRun run = Tool({"detect", "--port", c.port, "--lang", "en"}, "named");
    EXPECT_EQ(run.status, c.status) << c.port << "\n" << run.out << run.err;
    // A problem is an error: it goes to standard error.
    EXPECT_NE(run.err.find(c.says), std::string::npos) << c.port << "\n" << run.out << run.err;
    const std::string both = run.out + run.err;
    // Both streams are searched, so the wrong wording may appear on neither.
    EXPECT_EQ(both.find("in use by another program"), std::string::npos) << both;
    EXPECT_EQ(both.find("(process "), std::string::npos) << both;
  }
}

TEST_F(CliPortsTest, AComNumberOutOfRangeIsAUsageError) {
  // No simulator runs here: a number far too large, zero, 4097, no digits and trailing text must
  // each give exit 64, not the 3 that COM9 gets, so the name itself is refused.
  for (const std::string port : {"COM99999999999", "COM0", "COM4097", "COM", "COM7x"}) {
    const ToolRun run = Tool({"detect", "--port", port}, "range");
    EXPECT_EQ(run.status, 64) << port << "\n" << run.out << run.err;
    EXPECT_NE(run.err.find("is no port"), std::string::npos) << run.err;
  }
}

// The bytes of the frames in a trace's lines to the device, each frame unescaped, without its
// flags and its two CRC bytes. Raw blocks are summarised in the trace and left out.
std::map<std::string, int> TracedRequestBodies(const fs::path& trace) {
  std::vector<uint8_t> stream;
  std::ifstream in(trace);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string time;
    std::string direction;
    size_t length = 0;
    // Each trace line starts with a time, a direction and a byte count; only '>' lines, toward the
    // device, are kept, and raw-block summaries holding "more bytes" are skipped.
    fields >> time >> direction >> length;
    if (direction != ">" || line.find("more bytes") != std::string::npos) continue;
    std::vector<std::string> tokens;
    for (std::string token; fields >> token;)
      tokens.push_back(token);
    // The last `length` tokens are the hex bytes and any earlier ones are ignored: for "t > 3 NV
    // read 7E 01 02", tokens are NV, read, 7E, 01, 02 and the loop starts at index 2.
    EXPECT_GE(tokens.size(), length) << line;
    if (tokens.size() < length) continue;
    // The bytes of all lines join one stream, so a frame split over several lines is put back
    // together.
    for (size_t i = tokens.size() - length; i < tokens.size(); ++i)
      stream.push_back(static_cast<uint8_t>(std::stoul(tokens[i], nullptr, 16)));
  }
  std::map<std::string, int> bodies;
  std::string body;
  bool escaped = false;
  for (const uint8_t byte : stream) {
    // A flag ends the current frame; a body of more than two bytes is counted without its last
    // two, so back-to-back flags count nothing, and bytes after the final flag are never counted.
    if (byte == 0x7E) {
      if (body.size() > 2) ++bodies[body.substr(0, body.size() - 2)];
      body.clear();
      escaped = false;
    } else if (byte == 0x7D) {
      // The escape byte itself is dropped and the next byte is XORed with 0x20, so 7D 5E gives 7E.
      escaped = true;
    } else {
      body += static_cast<char>(escaped ? byte ^ 0x20 : byte);
      escaped = false;
    }
  }
  // Keyed by body with a count, so a request sent twice counts 2.
  return bodies;
}

// Reads the simulator's --log-requests file: one request per line as whitespace-separated hex
// bytes, whose keys must equal the unframed bodies from the trace to match; an empty line counts
// as an empty body.
std::map<std::string, int> LoggedRequestBodies(const fs::path& log) {
  std::map<std::string, int> bodies;
  std::ifstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream hex(line);
    std::string body;
    for (std::string token; hex >> token;)
      body += static_cast<char>(std::stoul(token, nullptr, 16));
    ++bodies[body];
  }
  return bodies;
}

TEST_F(CliPortsTest, TheLinkTraceOfAnUpgradeHoldsEveryRequestTheDeviceTook) {
  StartSim(TANDOR_SIM_SAMPLE_STATE, "traced.json",
           {"--log-requests", Path("requests.txt").string()});
  const ToolRun run = Tool(
      {"update", "--yes", "--lang", "en", "--trace-link", Path("trace.txt").string()}, "traced");
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  // The upgrade ends with the device restarting into the new firmware; the test waits for its
  // diagnostic port to reappear before stopping the simulator.
  ASSERT_TRUE(WaitForPort("Diag Interface"));
  StopSim("traced.json");

  // Both files are read only after the simulator has stopped.
  const std::map<std::string, int> logged = LoggedRequestBodies(Path("requests.txt"));
  const std::map<std::string, int> traced = TracedRequestBodies(Path("trace.txt"));
  // NV reads and writes, DMSS blocks, stream writes...: hundreds of requests.
  ASSERT_GT(logged.size(), 100u);
  // A request is missing when the trace lacks its body or holds it fewer times than the log; extra
  // traced frames are allowed.
  size_t missing = 0;
  for (const auto& [body, count] : logged) {
    const auto it = traced.find(body);
    if (it == traced.end() || it->second < count) ++missing;
  }
  EXPECT_EQ(missing, 0u) << "of " << logged.size() << " distinct requests";

  // Lines name their commands, and both directions are there.
  std::ifstream trace(Path("trace.txt"));
  // The whole trace as one string, to search for the direction markers and command names below.
  const std::string text((std::istreambuf_iterator<char>(trace)), {});
  for (const char* expected : {" > ", " < ", "NV read", "NV write", "hello", "partition table",
                               "open multi-image", "raw block"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected;
}

}  // namespace
}  // namespace tandor::testing
