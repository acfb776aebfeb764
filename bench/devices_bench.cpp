// update --all over N = 1, 2, 4 and 8 simulated devices in one process, on a virtual clock shared
// by all of them (LockstepClock: a run lasts as long as its longest device) and the simulator's
// USB 2.0 high-speed link model. One row per N: the total time of the run, against the time of one
// device alone; the target is eight devices in at most 1.5 times the time of one. With
// --design-waits the same with the design's fixed waits, for comparison.
//
// Prints one JSON object per line: {"figure", "value", "unit", "bound", "ratio"}.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "app/all_devices_run.h"
#include "app/startup.h"
#include "in_process_transport.h"
#include "package/package_manifest.h"
#include "platform/testing/lockstep_clock.h"
#include "platform/testing/recording_launcher.h"
#include "simulated_device_set.h"
#include "state_json.h"

namespace tandor::bench {
namespace {

constexpr int kDefaultCounts[] = {1, 2, 4, 8};
// USB 2.0 high speed, as upgrade_bench's first link.
constexpr sim::LinkModel kLink{40'000'000, 500};

class Quiet final : public DeviceListener, public ReportSink {
 public:
  void OnReport(const DeviceSnapshot&, const ReportRecord&) override {}
  void Deliver(const ReportRecord&) override {}
};

std::filesystem::path FreshFolder() {
  std::random_device seed;
  for (;;) {
    const auto path =
        std::filesystem::temp_directory_path() / ("tandor-devices-bench-" + std::to_string(seed()));
    if (std::filesystem::create_directory(path)) return path;
  }
}

// The virtual seconds update --all takes over `count` fresh devices; nothing when a device failed.
std::optional<double> RunDevices(int count, bool design_waits) {
  sim::DeviceState base;
  std::string error;
  if (!sim::LoadDeviceState(TANDOR_SIM_SAMPLE_STATE, base, error)) {
    std::fprintf(stderr, "devices_bench: %s\n", error.c_str());
    return std::nullopt;
  }
  std::vector<sim::DeviceState> states;
  if (!sim::DeriveDeviceStates(base, count, 0, states, error)) return std::nullopt;
  testing::LockstepClock clock;
  sim::SimulationOptions options;
  options.link = kLink;
  sim::SimulatedDeviceSet devices(clock, states, options);
  sim::SimulatedPortList ports(devices.devices());
  const SerialPortFactory make_port = [&] {
    return sim::MakeSimulatedSerialPort(devices.devices(), clock);
  };
  const std::filesystem::path folder = FreshFolder();
  Quiet quiet;
  AppState prepared;
  {
    CDownloadService startup(ServiceEnvironment{clock, ports, make_port, ProgramPackageManifest()});
    if (PrepareWorkspace(&quiet, (folder / "").string(), startup, prepared) != 1) {
      std::fprintf(stderr, "devices_bench: %s\n", prepared.StartupError.c_str());
      return std::nullopt;
    }
  }
  VirtualClock launcher_clock;
  testing::RecordingLauncher launcher(launcher_clock, false);
  const FleetEnvironment environment{clock,
                                     ports,
                                     make_port,
                                     ProgramPackageManifest(),
                                     launcher,
                                     prepared.WorkFolder,
                                     prepared.ConfigPath,
                                     (folder / "backups").string(),
                                     {},
                                     design_waits};
  AllDevicesRun run(environment, quiet);
  const std::vector<int32_t> found = FindDevicePorts(ports);
  // This thread only waits for the devices' threads from here.
  clock.Leave();
  const uint64_t start = clock.NowMs();
  const std::vector<DeviceOutcome> outcomes = run.Run(found);
  const uint64_t used = clock.NowMs() - start;
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  bool all = outcomes.size() == static_cast<size_t>(count);
  for (const DeviceOutcome& outcome : outcomes) {
    if (outcome.result != RESULT_SUCCESS) {
      std::fprintf(stderr, "devices_bench: COM%d failed: %s\n", outcome.port,
                   outcome.reason.c_str());
      all = false;
    }
  }
  if (!all) return std::nullopt;
  return static_cast<double>(used) / 1000.0;
}

}  // namespace
}  // namespace tandor::bench

// Arguments: the device counts to run (default 1 2 4 8; the bound is the first run of one), and
// --design-waits for the design's fixed waits in place of the adaptive ones (rows named so).
int main(int argc, char** argv) {
  std::vector<int> counts;
  bool design_waits = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--design-waits") {
      design_waits = true;
    } else {
      counts.push_back(std::atoi(argv[i]));
    }
  }
  if (counts.empty()) {
    counts.assign(std::begin(tandor::bench::kDefaultCounts),
                  std::end(tandor::bench::kDefaultCounts));
  }
  const char* waits = design_waits ? ", design waits" : "";
  std::optional<double> one;
  int status = 0;
  for (int count : counts) {
    const std::optional<double> seconds = tandor::bench::RunDevices(count, design_waits);
    if (!seconds) {
      status = 1;
      continue;
    }
    if (count == 1) one = seconds;
    std::printf(
        "{\"figure\": \"update --all, %d devices%s\", \"value\": %.3f, \"unit\": \"s\", "
        "\"bound\": %s, \"ratio\": %s}\n",
        count, waits, *seconds, one ? std::to_string(*one).c_str() : "null",
        one ? std::to_string(*seconds / *one).c_str() : "null");
    std::fflush(stdout);
  }
  return status;
}
