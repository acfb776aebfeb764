// tandor-wine-bridge: lets Windows programs under Wine see the ports of tandor-sim, as they come
// and go, as COM ports listed by SetupAPI (see port_bridge.h and README.md).
//
//   tandor-wine-bridge --registry DIR --wineprefix PREFIX --agent WINE_PORT_AGENT_EXE
//                      [--poll-ms N]
//
// Starts the agent under Wine (`wine AGENT`, in PREFIX), prints "ready" once the agent runs, then
// one line per change of the ports and its acknowledgement, with the time it took. SIGINT or
// SIGTERM removes every port from the prefix, ends the agent and prints the figures.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/text_format.h"
#include "port_bridge.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

constexpr char kUsage[] =
    "usage: tandor-wine-bridge --registry DIR --wineprefix PREFIX --agent WINE_PORT_AGENT_EXE\n"
    "                          [--poll-ms N]\n";
// The agent's state file, inside the prefix's drive C: so both sides name it easily.
constexpr char kStateFolder[] = "tandor-wine-bridge";
constexpr char kStateFileName[] = "ports.txt";
constexpr uint32_t kDefaultPollMs = 5;
// Wine may take a while to start the agent on a cold prefix.
constexpr double kAgentStartSeconds = 120;
constexpr double kAgentEndSeconds = 20;

std::atomic<bool> g_stop{false};

void OnStopSignal(int) {
  g_stop = true;
}

struct Options {
  std::string registry;
  std::string prefix;
  std::string agent;
  uint32_t poll_ms = kDefaultPollMs;
};

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const std::string value = argv[i + 1];
    if (name == "--registry") {
      options.registry = value;
    } else if (name == "--wineprefix") {
      options.prefix = value;
    } else if (name == "--agent") {
      options.agent = value;
    } else if (name == "--poll-ms") {
      options.poll_ms = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
    } else {
      return false;
    }
  }
  return argc % 2 == 1 && !options.registry.empty() && !options.prefix.empty() &&
         !options.agent.empty() && options.poll_ms > 0;
}

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

double SecondsSince(Steady::time_point start) {
  return std::chrono::duration<double>(Steady::now() - start).count();
}

// The agent under Wine, in the given prefix.
pid_t StartAgent(const Options& options, const std::string& windows_state_file) {
  setenv("WINEPREFIX", options.prefix.c_str(), 1);
  std::string wine = "wine";
  std::vector<char*> argv = {wine.data(), const_cast<char*>(options.agent.c_str()),
                             const_cast<char*>(windows_state_file.c_str()), nullptr};
  pid_t child = 0;
  if (posix_spawnp(&child, "wine", nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return child;
}

bool AgentAlive(pid_t agent) {
  int status = 0;
  return waitpid(agent, &status, WNOHANG) == 0;
}

// Waits until the agent has applied `generation`; false when it ended or the time ran out.
bool WaitApplied(const tandor::sim::PortBridge& bridge, uint64_t generation, pid_t agent,
                 double seconds, uint32_t poll_ms) {
  const Steady::time_point start = Steady::now();
  while (SecondsSince(start) < seconds) {
    if (bridge.AppliedGeneration().value_or(0) >= generation) return true;
    if (!AgentAlive(agent)) return false;
    tandor::SystemClock().Pause(poll_ms);
  }
  return false;
}

std::string PortsText(const tandor::sim::BridgeState& state) {
  if (state.ports.empty()) return "no ports";
  std::string text;
  for (const tandor::sim::BridgePort& port : state.ports) {
    if (!text.empty()) text += ", ";
    text += port.name;
  }
  return text;
}

// Times from a change seen in the registry to the agent's acknowledgement.
class Latencies {
 public:
  void Seen(uint64_t generation) { seen_[generation] = Steady::now(); }
  // Records every generation up to `applied`; the milliseconds of the newest, or -1.
  double Applied(uint64_t applied) {
    double newest = -1;
    for (auto it = seen_.begin(); it != seen_.end() && it->first <= applied;) {
      newest = std::chrono::duration<double, std::milli>(Steady::now() - it->second).count();
      all_.push_back(newest);
      it = seen_.erase(it);
    }
    return newest;
  }
  std::string Summary() {
    if (all_.empty()) return "no changes";
    std::sort(all_.begin(), all_.end());
    return tandor::Format("%zu changes, applied after min %.0f ms, median %.0f ms, max %.0f ms",
                          all_.size(), all_.front(), all_[all_.size() / 2], all_.back());
  }

 private:
  std::map<uint64_t, Steady::time_point> seen_;
  std::vector<double> all_;
};

int Run(const Options& options) {
  const fs::path state_dir = fs::path(options.prefix) / "drive_c" / kStateFolder;
  const fs::path dosdevices = fs::path(options.prefix) / "dosdevices";
  std::error_code error;
  fs::create_directories(state_dir, error);
  if (error || !fs::is_directory(dosdevices)) {
    std::fprintf(stderr, "tandor-wine-bridge: %s is no Wine prefix\n", options.prefix.c_str());
    return 1;
  }
  const std::string state_file = (state_dir / kStateFileName).string();
  fs::remove(tandor::sim::AppliedFileOf(state_file), error);
  tandor::sim::PortBridge bridge(options.registry, dosdevices.string(), state_file);
  const uint64_t first = bridge.Clear(false);

  const pid_t agent =
      StartAgent(options, std::string("C:\\") + kStateFolder + "\\" + kStateFileName);
  if (agent <= 0 || !WaitApplied(bridge, first, agent, kAgentStartSeconds, options.poll_ms)) {
    std::fprintf(stderr, "tandor-wine-bridge: the agent did not start\n");
    if (agent > 0) kill(agent, SIGTERM);
    return 1;
  }
  Say("ready");

  const Steady::time_point start = Steady::now();
  Latencies latencies;
  uint64_t reported = first;
  int result = 0;
  while (!g_stop.load()) {
    if (bridge.Sync()) {
      latencies.Seen(bridge.generation());
      Say(tandor::Format("%9.3f s generation %llu: %s", SecondsSince(start),
                         static_cast<unsigned long long>(bridge.generation()),
                         PortsText(bridge.state()).c_str()));
    }
    const uint64_t applied = bridge.AppliedGeneration().value_or(0);
    if (applied > reported) {
      reported = applied;
      Say(tandor::Format("%9.3f s applied %llu after %.0f ms", SecondsSince(start),
                         static_cast<unsigned long long>(applied), latencies.Applied(applied)));
    }
    if (!AgentAlive(agent)) {
      std::fprintf(stderr, "tandor-wine-bridge: the agent ended\n");
      result = 1;
      break;
    }
    tandor::SystemClock().Pause(options.poll_ms);
  }

  const uint64_t last = bridge.Clear(true);
  if (result == 0 && !WaitApplied(bridge, last, agent, kAgentEndSeconds, options.poll_ms)) {
    std::fprintf(stderr, "tandor-wine-bridge: the agent did not remove the ports\n");
    result = 1;
  }
  int status = 0;
  const Steady::time_point ending = Steady::now();
  while (waitpid(agent, &status, WNOHANG) == 0 && SecondsSince(ending) < kAgentEndSeconds) {
    tandor::SystemClock().Pause(options.poll_ms);
  }
  if (waitpid(agent, &status, WNOHANG) == 0) kill(agent, SIGKILL);
  fs::remove(state_file, error);
  fs::remove(tandor::sim::AppliedFileOf(state_file), error);
  Say("bridge: " + latencies.Summary());
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::signal(SIGINT, OnStopSignal);
  std::signal(SIGTERM, OnStopSignal);
  return Run(options);
}
