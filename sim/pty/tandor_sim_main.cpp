// tandor-sim: the simulated hotspot on pseudo-terminals, published in a port registry; one or
// several devices in one process (sim_options.cpp has the command line).
//
// Prints one line per event on stdout, named "device K: ..." when there are several devices;
// SIGUSR1 unplugs a device, SIGUSR2 plugs one in (sim_signals.h); on SIGINT or SIGTERM removes
// its ports and writes the dump.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "com_claims.h"
#include "com_numbering.h"
#include "device_identity.h"
#include "platform/clock.h"
#include "platform/text_format.h"
#include "pty_port_server.h"
#include "sim_options.h"
#include "sim_signals.h"
#include "simulated_device_set.h"
#include "state_json.h"
#include "upgrade_verdict.h"

namespace {

using tandor::sim::DeviceState;

// Flushed at every line so a program reading stdout through a pipe sees each event as it happens.
void PrintLine(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// Each device's lines carry its number when there are several.
std::function<void(const std::string&)> DeviceSink(int index, int count) {
  // A lone device's lines carry no prefix.
  if (count == 1) return PrintLine;
  const std::string prefix = tandor::Format("device %d: ", index);
  return [prefix](const std::string& line) { PrintLine(prefix + line); };
}

std::string IdentityLine(const DeviceState& state) {
  return tandor::Format(
      "diag COM%d, download COM%d, IMEI %s, serial %s, MAC %s", state.ports.diag_com,
      state.ports.download_com, tandor::sim::ImeiText(state).c_str(),
      tandor::sim::BarcodeText(state).c_str(), tandor::sim::MacText(state.wifi_mac).c_str());
}

// The COM numbers of all devices go to a single Claim call, so one clash fails the whole run
// before any port is served.
bool ClaimComNumbers(tandor::sim::ComClaims& claims, const std::string& registry,
                     const std::vector<DeviceState>& states, std::string& error) {
  std::vector<int> numbers;
  for (const DeviceState& state : states) {
    for (int com : tandor::sim::ComNumbers(state.ports))
      numbers.push_back(com);
  }
  return claims.Claim(registry, numbers, error);
}

// Serves every device on its own thread until SIGINT or SIGTERM; this thread takes the signals.
void Serve(tandor::sim::SimulatedDeviceSet& devices, const std::string& registry) {
  // Devices are numbered from 1, and each server gets the sink with that device's prefix.
  std::vector<std::unique_ptr<tandor::sim::PtyPortServer>> servers;
  for (size_t index = 1; index <= devices.size(); ++index) {
    servers.push_back(std::make_unique<tandor::sim::PtyPortServer>(
        devices.device(index), registry,
        DeviceSink(static_cast<int>(index), static_cast<int>(devices.size()))));
  }
  PrintLine("ready");
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (auto& server : servers)
    threads.emplace_back([&server, &stop] { server->Run(stop); });
  // Blocks this thread until SIGINT or SIGTERM. Report lines from the signal loop are printed
  // unprefixed.
  tandor::sim::TakeSimSignals(devices.devices(), PrintLine);
  // The servers are told to stop only after the ending signal, and are joined before they are
  // destroyed.
  stop = true;
  for (std::thread& thread : threads)
    thread.join();
}

// --log-requests: every device's request bodies into one file, a line each ("device K: " in front
// when there are several), written as they arrive.
class RequestLog {
 public:
  explicit RequestLog(const std::string& path) : out_(path, std::ios::trunc) {}
  bool is_open() const { return out_.is_open(); }

  // Bytes {0x7e, 0x01} become "7e 01". The line is built outside the lock, and only the write is
  // serialised, because devices on different server threads call in at the same time.
  void Add(const std::string& prefix, std::span<const uint8_t> body) {
    std::string line = prefix;
    for (size_t i = 0; i < body.size(); ++i)
      line += tandor::Format(i == 0 ? "%02x" : " %02x", body[i]);
    std::lock_guard lock(mutex_);
    out_ << line << '\n';
    out_.flush();
  }

 private:
  std::mutex mutex_;
  std::ofstream out_;
};

bool WriteDump(tandor::sim::SimulatedDeviceSet& devices, const std::string& path) {
  std::vector<DeviceState> states;
  for (tandor::sim::SimulatedDevice* device : devices.devices())
    states.push_back(device->Snapshot());
  // One device is dumped as a single object; several go through the list form.
  const std::string text = states.size() == 1 ? tandor::sim::DeviceDumpJson(states.front())
                                              : tandor::sim::DeviceDumpsJson(states);
  if (!tandor::sim::WriteTextFile(path, text)) {
    std::fprintf(stderr, "tandor-sim: cannot write %s\n", path.c_str());
    return false;
  }
  PrintLine("dump written " + path);
  return true;
}

// Prints the verdict on every device; false when one of them failed.
bool PrintVerdicts(tandor::sim::SimulatedDeviceSet& devices, const std::vector<DeviceState>& before,
                   const std::string& package) {
  bool passed = true;
  for (size_t index = 1; index <= devices.size(); ++index) {
    // before holds the states in device order, so index - 1 matches device index.
    const auto verdict =
        tandor::sim::UpgradeVerdict(before[index - 1], devices.device(index).Snapshot(), package);
    PrintLine(devices.size() == 1 ? "Device verdict:"
                                  : tandor::Format("Device %zu verdict:", index));
    std::fputs(tandor::sim::VerdictText(verdict).c_str(), stdout);
    std::fflush(stdout);
    // Evaluated after printing, so every device's verdict appears even when an earlier one failed.
    passed = passed && tandor::sim::VerdictPassed(verdict);
  }
  return passed;
}

}  // namespace

int main(int argc, char** argv) {
  tandor::sim::SimOptions options;
  std::string error;
  if (!tandor::sim::ParseSimOptions(argc, argv, options, error)) {
    // Exit 2 is for command-line errors, 1 for failures after parsing.
    std::fprintf(stderr, "tandor-sim: %s\n%s", error.c_str(), tandor::sim::kSimUsage);
    return 2;
  }
  if (options.help) {
    std::fputs(tandor::sim::kSimUsage, stdout);
    return 0;
  }
  DeviceState base;
  std::vector<DeviceState> states;
  tandor::sim::ComClaims claims;
  // The steps short-circuit: load the state, derive one state per device with its COM numbers,
  // then claim those numbers.
  if (!tandor::sim::LoadDeviceState(options.state, base, error) ||
      !tandor::sim::DeriveDeviceStates(base, options.devices, options.first_com, states, error) ||
      !ClaimComNumbers(claims, options.registry, states, error)) {
    std::fprintf(stderr, "tandor-sim: %s\n", error.c_str());
    return 1;
  }
  // A write to a closed pipe then fails with an error instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);
  // Must come before the device set or any server thread exists, so those threads inherit the
  // blocked mask.
  tandor::sim::BlockSimSignals();

  std::vector<tandor::sim::DeviceSetup> setups;
  for (size_t index = 1; index <= states.size(); ++index) {
    // Identity lines are printed only when there are several devices, each with its own prefix.
    if (states.size() > 1)
      DeviceSink(static_cast<int>(index), options.devices)(IdentityLine(states[index - 1]));
    setups.push_back({states[index - 1], DeviceOptions(options, static_cast<int>(index))});
  }
  tandor::sim::SimulatedDeviceSet devices(tandor::SystemClock(), std::move(setups));
  // Sinks are set after construction. Events a device raises while the set is built meet an empty
  // sink and are not printed.
  for (size_t index = 1; index <= devices.size(); ++index)
    devices.device(index).SetEventSink(DeviceSink(static_cast<int>(index), options.devices));
  std::unique_ptr<RequestLog> request_log;
  if (!options.request_log.empty()) {
    // The file is truncated, so each run starts with an empty log.
    request_log = std::make_unique<RequestLog>(options.request_log);
    if (!request_log->is_open()) {
      std::fprintf(stderr, "tandor-sim: cannot write %s\n", options.request_log.c_str());
      return 1;
    }
    for (size_t index = 1; index <= devices.size(); ++index) {
      const std::string prefix =
          devices.size() == 1 ? std::string() : tandor::Format("device %zu: ", index);
      devices.device(index).SetRequestSink(
          [log = request_log.get(), prefix](std::span<const uint8_t> body) {
            log->Add(prefix, body);
          });
    }
  }
  Serve(devices, options.registry);

  // Written after serving ends, so the dump holds each device's final state. A failed write exits
  // 1 without printing verdicts.
  if (!options.dump.empty() && !WriteDump(devices, options.dump)) return 1;
  // states still holds the starting states derived before serving, which is what the verdict
  // compares against.
  if (!options.verdict_package.empty() &&
      !PrintVerdicts(devices, states, options.verdict_package)) {
    return 1;
  }
  return 0;
}
