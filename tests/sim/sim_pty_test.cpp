// tandor-sim as a separate program: its pseudo-terminal ports, published in a temporary port
// registry, opened by the platform's POSIX serial port. Waits are bounded polls on the system
// clock (the program runs in real time, its own pauses shortened by --time-scale).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "child_process.h"
#include "platform/clock.h"
#include "platform/posix/posix_serial_port.h"
#include "platform/posix/registry_port_list.h"
#include "sim_fixture.h"
#include "simulated_device_set.h"
#include "tmp_dir.h"

extern char** environ;

namespace tandor::sim::testing {
namespace {

class SimProgram {
 public:
  explicit SimProgram(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    static std::string binary = TANDOR_SIM_BINARY;
    argv.push_back(binary.data());
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    started_ = posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~SimProgram() { Stop(); }
  bool started() const { return started_; }
  void Signal(int signal) const { kill(pid_, signal); }
  // A signal that names device `device`.
  void Signal(int signal, int device) const { sigqueue(pid_, signal, sigval{.sival_int = device}); }
  // Asks the program to end and waits for it; its exit status.
  int Stop() {
    if (!started_) return -1;
    started_ = false;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = 0;
  bool started_ = false;
};

// Polls the registry until a port whose name contains `text` is listed (at most 10 s).
bool WaitForRegistry(RegistryPortList& registry, const std::string& text) {
  for (int poll = 0; poll < 500; ++poll) {
    std::vector<PortInfo> ports;
    registry.Enumerate(ports);
    for (const PortInfo& port : ports)
      if (port.name.find(text) != std::string::npos) return true;
    SystemClock().Pause(20);
  }
  return false;
}

// One exchange on a real port: write the frame, then read until a whole reply frame came (at most
// 3 s); its body.
Bytes ExchangeFrame(SerialPort& port, const Bytes& frame) {
  port.Purge(kPurgeAll);
  if (port.Write(frame) != frame.size()) return {};
  Bytes received;
  uint8_t buffer[1024];
  for (int read = 0; read < 100 && SplitReplies(received).empty(); ++read) {
    const size_t count = port.Read(buffer);
    received.insert(received.end(), buffer, buffer + count);
  }
  const auto replies = SplitReplies(received);
  return replies.size() == 1 && replies[0].crc_ok ? replies[0].body : Bytes{};
}
Bytes Exchange(SerialPort& port, const Bytes& body) {
  return ExchangeFrame(port, DiagFrame(body));
}

// Polls the registry until it lists no port (at most 10 s).
bool WaitForEmptyRegistry(RegistryPortList& registry) {
  for (int poll = 0; poll < 500; ++poll) {
    std::vector<PortInfo> ports;
    registry.Enumerate(ports);
    if (ports.empty()) return true;
    SystemClock().Pause(20);
  }
  return false;
}

// Polls the registry until it lists exactly the ports named (at most 10 s).
bool WaitForRegistryNames(RegistryPortList& registry, std::set<std::string> names) {
  for (int poll = 0; poll < 500; ++poll) {
    std::vector<PortInfo> ports;
    registry.Enumerate(ports);
    std::set<std::string> listed;
    for (const PortInfo& port : ports)
      listed.insert(port.name);
    if (listed == names) return true;
    SystemClock().Pause(20);
  }
  return false;
}

std::string DiagPort(int com) {
  return "TELNOVA Mobile Diag Interface (COM" + std::to_string(com) + ")";
}

// The reply to the ESN query on the diag port `com`; empty when none came.
Bytes EsnOn(RegistryPortList& registry, int com) {
  PosixSerialPort port(&registry);
  if (!port.Open(com)) return {};
  return Exchange(port, Bytes{0x01});
}

Bytes EsnReply(const DeviceState& state) {
  Bytes reply{0x01};
  PutLe(reply, state.esn, 4);
  return reply;
}

// A state document in the test's folder.
std::string WriteState(const tandor::testing::TmpDir& dir, const std::string& json) {
  const std::string path = (dir.path() / "state.json").string();
  EXPECT_TRUE(WriteTextFile(path, json));
  return path;
}

TEST(SimPty, ToolPortReadsVersionsAndSeesTheDownloadPortAfterTheSwitch) {
  tandor::testing::TmpDir dir;
  const std::string registry_dir = (dir.path() / "registry").string();
  const std::string dump = (dir.path() / "dump.json").string();
  SimProgram program({"--registry", registry_dir, "--dump", dump, "--time-scale", "0.1"});
  ASSERT_TRUE(program.started());
  RegistryPortList registry(registry_dir);
  ASSERT_TRUE(WaitForRegistry(registry, "TELNOVA Mobile Diag Interface (COM7)"));

  {
    PosixSerialPort port(&registry);
    ASSERT_TRUE(port.Open(7)) << port.LastOsError().Describe();
    const Bytes versions = Exchange(port, Bytes{0x39});
    ASSERT_EQ(versions.size(), 1u + 9 * 31 + 13 + 10);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(versions.data()) + 1 + 8 * 31),
              "TELNOVA_RU_RW45PLUSV1.0.0B05");
    EXPECT_EQ(Exchange(port, Bytes{0x3A}), Bytes{0x3A});
  }
  ASSERT_TRUE(WaitForRegistry(registry, "Qualcomm HS-USB QDLoader 9008 (COM8)"));
  std::vector<PortInfo> ports;
  registry.Enumerate(ports);
  ASSERT_EQ(ports.size(), 1u);

  PosixSerialPort loader(&registry);
  ASSERT_TRUE(loader.Open(8));
  const Bytes nop{0x7E, 0x06, 0x4E, 0x95, 0x7E};
  loader.Purge(kPurgeAll);
  ASSERT_EQ(loader.Write(nop), nop.size());
  Bytes ack;
  uint8_t buffer[64];
  for (int read = 0; read < 100 && ack.size() < 5; ++read) {
    const size_t count = loader.Read(buffer);
    ack.insert(ack.end(), buffer, buffer + count);
  }
  EXPECT_EQ(ack, (Bytes{0x7E, 0x02, 0x6A, 0xD3, 0x7E}));
  loader.Close();

  EXPECT_EQ(program.Stop(), 0);
  std::ifstream file(dump);
  std::stringstream text;
  text << file.rdbuf();
  const auto doc = nlohmann::json::parse(text.str(), nullptr, false);
  ASSERT_FALSE(doc.is_discarded());
  EXPECT_EQ(doc["mode"], "boot-downloader");
  EXPECT_TRUE(std::filesystem::is_empty(registry_dir));
}

// A pseudo-terminal cannot hand a short count back once it took the bytes: the device stops
// reading and hangs up, so the host's write still under way ends short; the port is published
// again and the device, still in the programmer, can be reached on it.
TEST(SimPty, ShortRawWriteEndsTheHostsWriteShortAndThePortComesBack) {
  tandor::testing::TmpDir dir;
  const std::string registry_dir = (dir.path() / "registry").string();
  SimProgram program({"--registry", registry_dir, "--state",
                      WriteState(dir, R"({"mode": "programmer"})"), "--fault",
                      "short-write=SYSTEM:0:1"});
  ASSERT_TRUE(program.started());
  RegistryPortList registry(registry_dir);
  ASSERT_TRUE(WaitForRegistry(registry, "Diagnostics 9008 (COM8)"));
  PosixSerialPort port(&registry);
  ASSERT_TRUE(port.Open(8));
  Bytes hello{0x01};
  const std::string magic = "QCOM fast download protocol host";
  hello.insert(hello.end(), magic.begin(), magic.end());
  hello.insert(hello.end(), {0x02, 0x02, 0x03});
  ASSERT_EQ(ExchangeFrame(port, FlaggedFrame(hello)).at(0), 0x02);
  ASSERT_EQ(ExchangeFrame(port, FlaggedFrame(Bytes{0x1B, 0x0E, 'S', 'Y', 'S', 'T', 'E', 'M', 0})),
            (Bytes{0x1C, 0x00}));
  const Bytes start{0x28, 0x01, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x01};
  ASSERT_EQ(ExchangeFrame(port, FlaggedFrame(start)), (Bytes{0x29, 0x01, 0, 0, 0}));

  const Bytes block(0x20000 + 4, 0x5A);  // larger than the terminal's buffer
  port.Purge(kPurgeAll);
  EXPECT_LT(port.Write(block), block.size());
  port.Close();
  ASSERT_TRUE(WaitForRegistry(registry, "Diagnostics 9008 (COM8)"));
  EXPECT_TRUE(port.Open(8)) << port.LastOsError().Describe();
  EXPECT_EQ(program.Stop(), 0);
}

TEST(SimPty, PlugSignalsTakeThePortAwayAndBringItBack) {
  tandor::testing::TmpDir dir;
  const std::string registry_dir = (dir.path() / "registry").string();
  SimProgram program({"--registry", registry_dir, "--time-scale", "0.1", "--absent"});
  ASSERT_TRUE(program.started());
  RegistryPortList registry(registry_dir);
  SystemClock().Pause(500);  // longer than a plug-in takes at this scale
  std::vector<PortInfo> ports;
  registry.Enumerate(ports);
  EXPECT_TRUE(ports.empty());

  program.Signal(SIGUSR2);
  ASSERT_TRUE(WaitForRegistry(registry, "TELNOVA Mobile Diag Interface (COM7)"));
  PosixSerialPort port(&registry);
  ASSERT_TRUE(port.Open(7));
  EXPECT_EQ(Exchange(port, Bytes{0x01}).at(0), 0x01);

  program.Signal(SIGUSR1);
  ASSERT_TRUE(WaitForEmptyRegistry(registry));
  const Bytes frame = DiagFrame(Bytes{0x01});
  EXPECT_LT(port.Write(frame), frame.size());  // the handle died with the port
  port.Close();

  program.Signal(SIGUSR2);
  ASSERT_TRUE(WaitForRegistry(registry, "TELNOVA Mobile Diag Interface (COM7)"));
  ASSERT_TRUE(port.Open(7));
  EXPECT_EQ(Exchange(port, Bytes{0x01}).at(0), 0x01);
  EXPECT_EQ(program.Stop(), 0);
}

// Three devices absent at the start are plugged in one after another; a fault aimed at one strikes
// it alone; a signal that names a device acts on that one; the dump holds every device.
TEST(SimPty, SeveralDevicesPlugInOneAfterAnotherEachWithItsOwnFaults) {
  tandor::testing::TmpDir dir;
  const std::string registry_dir = (dir.path() / "registry").string();
  const std::string dump = (dir.path() / "dump.json").string();
  SimProgram program({"--registry", registry_dir, "--devices", "3", "--absent", "--time-scale",
                      "0.1", "--fault", "2:silent-from=normal", "--dump", dump});
  ASSERT_TRUE(program.started());
  RegistryPortList registry(registry_dir);
  SystemClock().Pause(500);  // longer than a plug-in takes at this scale
  EXPECT_TRUE(WaitForRegistryNames(registry, {}));

  program.Signal(SIGUSR2);
  ASSERT_TRUE(WaitForRegistryNames(registry, {DiagPort(7)}));
  program.Signal(SIGUSR2);
  ASSERT_TRUE(WaitForRegistryNames(registry, {DiagPort(7), DiagPort(9)}));
  std::vector<DeviceState> states;
  std::string error;
  ASSERT_TRUE(DeriveDeviceStates(SampleState(), 3, 0, states, error)) << error;
  EXPECT_EQ(EsnOn(registry, 7), EsnReply(states[0]));
  EXPECT_EQ(EsnOn(registry, 9), Bytes{});  // device 2 is silent

  program.Signal(SIGUSR1, 1);
  ASSERT_TRUE(WaitForRegistryNames(registry, {DiagPort(9)}));
  program.Signal(SIGUSR2);  // the first device unplugged is device 1 again
  ASSERT_TRUE(WaitForRegistryNames(registry, {DiagPort(7), DiagPort(9)}));
  EXPECT_EQ(EsnOn(registry, 7), EsnReply(states[0]));

  EXPECT_EQ(program.Stop(), 0);
  std::vector<DeviceState> dumped;
  ASSERT_TRUE(LoadDeviceStates(dump, dumped, error)) << error;
  ASSERT_EQ(dumped.size(), 3u);
  for (size_t index = 0; index < 3; ++index)
    EXPECT_EQ(dumped[index].wifi_mac, states[index].wifi_mac) << index + 1;
  EXPECT_EQ(dumped[2].mode, DeviceMode::kRebooting);  // never plugged in
  EXPECT_TRUE(std::filesystem::is_empty(registry_dir));
}

// Two processes on one registry, the second from COM11 on, serve four devices under four names;
// a third whose numbers would meet the first's is refused and leaves the first's ports alone.
TEST(SimPty, ProcessesOnOneRegistryKeepToTheirOwnNumbers) {
  tandor::testing::TmpDir dir;
  const std::string registry_dir = (dir.path() / "registry").string();
  SimProgram first({"--registry", registry_dir, "--devices", "2"});
  ASSERT_TRUE(first.started());
  RegistryPortList registry(registry_dir);
  ASSERT_TRUE(WaitForRegistryNames(registry, {DiagPort(7), DiagPort(9)}));
  SimProgram second({"--registry", registry_dir, "--devices", "2", "--first-com", "11"});
  ASSERT_TRUE(second.started());
  ASSERT_TRUE(
      WaitForRegistryNames(registry, {DiagPort(7), DiagPort(9), DiagPort(11), DiagPort(13)}));
  std::set<Bytes> esns;
  for (int com : {7, 9, 11, 13}) {
    const Bytes esn = EsnOn(registry, com);
    EXPECT_EQ(esn.size(), 5u) << "COM" << com;
    esns.insert(esn);
  }
  EXPECT_EQ(esns.size(), 4u);

  tandor::testing::ChildProcess clashing(TANDOR_SIM_BINARY,
                                         {"--registry", registry_dir, "--first-com", "9"}, {},
                                         dir.path(), "clashing");
  EXPECT_EQ(clashing.Wait(10000), 1);
  EXPECT_NE(clashing.Errors().find("COM9 is in use"), std::string::npos) << clashing.Errors();
  EXPECT_TRUE(
      WaitForRegistryNames(registry, {DiagPort(7), DiagPort(9), DiagPort(11), DiagPort(13)}));
  EXPECT_EQ(EsnOn(registry, 9).size(), 5u);

  EXPECT_EQ(second.Stop(), 0);
  EXPECT_TRUE(WaitForRegistryNames(registry, {DiagPort(7), DiagPort(9)}));
  EXPECT_EQ(first.Stop(), 0);
  EXPECT_TRUE(std::filesystem::is_empty(registry_dir));
}

}  // namespace
}  // namespace tandor::sim::testing
