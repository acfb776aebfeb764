// tandor-sim: the simulated hotspot on pseudo-terminals, published in a port registry.
//
//   tandor-sim --registry DIR [--state FILE] [--dump FILE] [--time-scale X]
//              [--fault FAULT]... [--bandwidth BYTES_PER_S] [--latency MS] [--absent]
//
// Prints one line per event on stdout; SIGUSR1 unplugs the device, SIGUSR2 plugs it back in; on
// SIGINT or SIGTERM removes its ports and writes the dump.
#include <array>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fault_plan.h"
#include "platform/clock.h"
#include "pty_port_server.h"
#include "simulated_device.h"
#include "state_json.h"
#include "upgrade_verdict.h"

namespace {

constexpr char kUsage[] =
    "usage: tandor-sim --registry DIR [--state FILE] [--dump FILE] [--time-scale X]\n"
    "                  [--fault FAULT]... [--bandwidth BYTES_PER_S] [--latency MS] [--absent]\n"
    "                  [--verdict PACKAGE_DIR]\n"
    "faults: corrupt-crc=PHASE drop-reply=PHASE silent-from=PHASE nak-dmss-write=N\n"
    "        checksum-wrong=PARTITION:BLOCK:TIMES checksum-status=PARTITION:BLOCK:STATUS\n"
    "        no-address=PARTITION:BLOCK wrong-address=PARTITION:BLOCK\n"
    "        short-write=PARTITION:BLOCK:TIMES refuse-nv-write=ID\n"
    "        nv-backup-fails=STATE[:VALUE1[:VALUE2]] disconnect=PHASE[:BYTES]\n"
    "        split-replies=PHASE\n"
    "--absent: the device is not plugged in at the start\n"
    "--verdict: at the end, compare the device with its starting state and the package folder\n"
    "           (partitions, NV items, EFS files, Wi-Fi MAC, calibration, firmware); exit 1 if\n"
    "           anything differs\n"
    "signals: SIGUSR1 unplugs the device, SIGUSR2 plugs it in; SIGINT/SIGTERM end the program\n";

std::atomic<bool> g_stop{false};

void OnStopSignal(int) {
  g_stop = true;
}

// Plug signals in the order they came, for the main loop. A handler only stores into lock-free
// atomics; the loop takes them out one by one.
constexpr size_t kPlugSlots = 64;
std::array<std::atomic<int>, kPlugSlots> g_plug_signals{};
std::atomic<uint32_t> g_plug_signal_count{0};
uint32_t g_plug_signals_handled = 0;

void OnPlugSignal(int signal) {
  g_plug_signals[g_plug_signal_count.fetch_add(1) % kPlugSlots].store(signal);
}

void ApplyPlugSignals(tandor::sim::SimulatedDevice& device) {
  while (g_plug_signals_handled != g_plug_signal_count.load()) {
    const int signal = g_plug_signals[g_plug_signals_handled % kPlugSlots].exchange(0);
    if (signal == 0) return;  // its handler has not stored it yet
    ++g_plug_signals_handled;
    if (signal == SIGUSR1) {
      device.Unplug();
    } else {
      device.Plug();
    }
  }
}

struct Options {
  std::string registry;
  std::string state = TANDOR_SIM_SAMPLE_STATE;
  std::string dump;
  std::string verdict_package;
  bool help = false;
  tandor::sim::SimulationOptions simulation;
};

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (name == "--help" || name == "-h") {
      options.help = true;
      return true;
    }
    if (name == "--absent") {
      options.simulation.start_unplugged = true;
      continue;
    }
    if (i + 1 >= argc) return false;
    const std::string value = argv[++i];
    if (name == "--registry") {
      options.registry = value;
    } else if (name == "--state") {
      options.state = value;
    } else if (name == "--dump") {
      options.dump = value;
    } else if (name == "--verdict") {
      options.verdict_package = value;
    } else if (name == "--time-scale") {
      options.simulation.delay_scale = tandor::ParseTimeScale(value.c_str());
    } else if (name == "--fault") {
      if (!tandor::sim::AddFault(options.simulation.faults, value)) return false;
    } else if (name == "--bandwidth") {
      options.simulation.link.bandwidth_bytes_per_s = std::strtoull(value.c_str(), nullptr, 10);
    } else if (name == "--latency") {
      // Milliseconds, with a fraction for the sub-millisecond latencies of USB 2.0.
      options.simulation.link.latency_us =
          static_cast<uint32_t>(std::llround(std::strtod(value.c_str(), nullptr) * 1000));
    } else {
      return false;
    }
  }
  return !options.registry.empty();
}

void PrintLine(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (options.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  tandor::sim::DeviceState state;
  std::string error;
  if (!tandor::sim::LoadDeviceState(options.state, state, error)) {
    std::fprintf(stderr, "tandor-sim: %s\n", error.c_str());
    return 1;
  }
  std::signal(SIGINT, OnStopSignal);
  std::signal(SIGTERM, OnStopSignal);
  std::signal(SIGUSR1, OnPlugSignal);
  std::signal(SIGUSR2, OnPlugSignal);
  std::signal(SIGPIPE, SIG_IGN);

  const tandor::sim::DeviceState before = state;
  tandor::sim::SimulatedDevice device(tandor::SystemClock(), std::move(state), options.simulation);
  device.SetEventSink(PrintLine);
  tandor::sim::PtyPortServer server(device, options.registry, PrintLine);
  PrintLine("ready");
  server.Run(g_stop, [&device] { ApplyPlugSignals(device); });

  if (!options.dump.empty()) {
    if (!tandor::sim::WriteTextFile(options.dump, tandor::sim::DeviceDumpJson(device.Snapshot()))) {
      std::fprintf(stderr, "tandor-sim: cannot write %s\n", options.dump.c_str());
      return 1;
    }
    PrintLine("dump written " + options.dump);
  }
  if (!options.verdict_package.empty()) {
    const auto verdict =
        tandor::sim::UpgradeVerdict(before, device.Snapshot(), options.verdict_package);
    PrintLine("Device verdict:");
    std::fputs(tandor::sim::VerdictText(verdict).c_str(), stdout);
    std::fflush(stdout);
    if (!tandor::sim::VerdictPassed(verdict)) return 1;
  }
  return 0;
}
