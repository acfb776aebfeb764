// tandor-update against tandor-sim, both as real programs: the simulator's pseudo-terminal ports
// published in a temporary port registry, the tool finding them through TANDOR_PORT_REGISTRY, all
// long waits of both shortened by a time scale of 0.01. The fixture keeps the tool's lock, its
// saved backups and its work folder in the test's own folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "platform/posix/registry_port_list.h"
#include "state_json.h"
#include "tmp_dir.h"
#include "upgrade_verdict.h"

namespace tandor::testing {

inline constexpr char kSimTimeScale[] = "0.01";
// A whole update runs for a few seconds; this only stops a hang.
inline constexpr uint32_t kToolWaitMs = 300000;
inline constexpr uint32_t kRegistryWaitMs = 10000;

struct ToolRun {
  int status;
  std::string out;
  std::string err;
};

// Follows a program's output line by line as it is written.
class OutputLines {
 public:
  explicit OutputLines(const ChildProcess& process) : process_(process) {}

  // Waits at most `timeout_ms` for a line that starts with `prefix`, after the lines taken
  // already; true when it came (the lines up to it are then taken).
  bool WaitFor(const std::string& prefix, uint32_t timeout_ms) {
    for (uint32_t waited = 0;; waited += kPollMs) {
      if (Find(prefix)) return true;
      if (waited >= timeout_ms) return false;
      SystemClock().Pause(kPollMs);
    }
  }
  // The complete lines written after those taken, without taking them.
  std::vector<std::string> Rest() const {
    const std::string text = process_.Output();
    std::vector<std::string> lines;
    for (size_t start = taken_; start < text.size();) {
      const size_t end = text.find('\n', start);
      if (end == std::string::npos) break;
      lines.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return lines;
  }

 private:
  static constexpr uint32_t kPollMs = 1;

  bool Find(const std::string& prefix) {
    const std::string text = process_.Output();
    for (size_t start = taken_; start < text.size();) {
      const size_t end = text.find('\n', start);
      if (end == std::string::npos) return false;  // a line still being written
      const bool found = text.compare(start, prefix.size(), prefix) == 0;
      start = end + 1;
      taken_ = start;
      if (found) return true;
    }
    return false;
  }

  const ChildProcess& process_;
  size_t taken_ = 0;
};

class SimHarness : public ::testing::Test {
 protected:
  std::filesystem::path Path(const std::string& name) const { return dir_.path() / name; }

  void StartSim(const std::filesystem::path& state, const std::string& dump,
                std::vector<std::string> extra = {}) {
    std::vector<std::string> arguments = {
        "--registry", Path("ports").string(), "--state",      state.string(),
        "--dump",     Path(dump).string(),    "--time-scale", kSimTimeScale};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    sim_ = std::make_unique<ChildProcess>(TANDOR_SIM_BINARY, arguments, std::vector<std::string>{},
                                          dir_.path(), "sim-" + dump);
    ASSERT_TRUE(sim_->started());
    ASSERT_TRUE(WaitForPort("")) << "tandor-sim published no port";
  }

  // Waits until the simulator publishes a port whose name contains `text`.
  bool WaitForPort(const std::string& text) {
    RegistryPortList registry(Path("ports").string());
    for (uint32_t waited = 0; waited < kRegistryWaitMs; waited += 20) {
      std::vector<PortInfo> ports;
      registry.Enumerate(ports);
      for (const PortInfo& port : ports) {
        if (port.name.find(text) != std::string::npos) return true;
      }
      SystemClock().Pause(20);
    }
    return false;
  }

  // Stops the simulator; the device as its dump left it.
  sim::DeviceState StopSim(const std::string& dump) {
    EXPECT_EQ(sim_->Stop(), 0) << sim_->Errors() << sim_->Output();
    sim_.reset();
    sim::DeviceState state;
    std::string error;
    EXPECT_TRUE(sim::LoadDeviceState(Path(dump).string(), state, error)) << error;
    return state;
  }

  // Starts the tool with `arguments` as they are and `environment` added, and leaves it running.
  std::unique_ptr<ChildProcess> StartToolIn(const std::vector<std::string>& arguments,
                                            const std::string& name,
                                            std::vector<std::string> environment) {
    // The port registry is there before the tool starts, empty until the simulator publishes a
    // port: the tool refuses a registry variable that names no folder.
    std::filesystem::create_directories(Path("ports"));
    // The tool's one-instance lock and its saved backups lie in the test's own folder, so that
    // runs of these tests side by side (other builds on the machine) neither refuse each other's
    // tool nor see each other's backups.
    environment.insert(
        environment.end(),
        {"TANDOR_PORT_REGISTRY=" + Path("ports").string(),
         std::string("TANDOR_TIME_SCALE=") + kSimTimeScale, "TMPDIR=" + dir_.path().string(),
         "TANDOR_LOCK_DIR=" + dir_.path().string(), "XDG_STATE_HOME=" + Path("state").string()});
    return std::make_unique<ChildProcess>(TANDOR_UPDATE_BINARY, arguments, environment, dir_.path(),
                                          name);
  }

  // Starts the tool on the test's work folder and leaves it running.
  std::unique_ptr<ChildProcess> StartTool(std::vector<std::string> arguments,
                                          const std::string& name) {
    arguments.insert(arguments.end(), {"--work-dir", Path("work").string()});
    return StartToolIn(arguments, name, {});
  }

  static ToolRun Finish(ChildProcess& tool) {
    const std::optional<int> status = tool.Wait(kToolWaitMs);
    return {status.value_or(-2), tool.Output(), tool.Errors()};
  }

  ToolRun Tool(std::vector<std::string> arguments, const std::string& name) {
    return Finish(*StartTool(std::move(arguments), name));
  }

  ToolRun ToolIn(const std::vector<std::string>& arguments, const std::string& name,
                 std::vector<std::string> environment) {
    return Finish(*StartToolIn(arguments, name, std::move(environment)));
  }

  static sim::DeviceState SampleState() {
    sim::DeviceState state;
    std::string error;
    EXPECT_TRUE(sim::LoadDeviceState(TANDOR_SIM_SAMPLE_STATE, state, error)) << error;
    return state;
  }

  std::filesystem::path WriteState(const sim::DeviceState& state, const std::string& name) {
    const std::filesystem::path path = Path(name);
    std::ofstream(path) << sim::DeviceStateJson(state);
    return path;
  }

  TmpDir dir_;
  std::unique_ptr<ChildProcess> sim_;
};

// The verdict's lines for the device's own data (not its partitions or firmware).
inline void ExpectDataAsBefore(const sim::DeviceState& before, const sim::DeviceState& after) {
  for (const sim::VerdictLine& line : sim::UpgradeVerdict(before, after, TANDOR_PACKAGE_DIR)) {
    if (line.subject == "partitions" || line.subject == "firmware") continue;
    EXPECT_TRUE(line.ok) << line.subject << ": " << line.detail;
  }
}

// The verdict on the device the simulator dumped, once it was back in its firmware after the
// tool's last reset. The dump gives the partitions as digests only: their bytes are judged by the
// simulator itself (the options below, which end it with status 1 on any difference).
inline void ExpectUpgraded(const sim::DeviceState& before, const sim::DeviceState& after) {
  for (const sim::VerdictLine& line : sim::UpgradeVerdict(before, after, TANDOR_PACKAGE_DIR)) {
    if (line.subject == "partitions") continue;
    EXPECT_TRUE(line.ok) << line.subject << ": " << line.detail;
  }
}

inline const std::vector<std::string> kJudged = {"--verdict", TANDOR_PACKAGE_DIR};

}  // namespace tandor::testing
