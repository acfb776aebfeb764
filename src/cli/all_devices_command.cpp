/*
 * Runs the all-devices command. It starts a session, waits for device ports, asks for
 * confirmation, then hands the ports to AllDevicesRun with an environment built from the session.
 * The outcomes are turned into a single exit status. Every message goes through the display, which
 * writes JSON or text. The port list is taken once, before the confirmation, so devices plugged in
 * after it are not part of the run.
 */
#include "cli/all_devices_command.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/all_devices_run.h"
#include "cli/all_devices_display.h"
#include "cli/exit_codes.h"
#include "cli/result_exit_status.h"
#include "cli/station_texts.h"
#include "package/package_manifest.h"
#include "platform/console.h"
#include "platform/launcher.h"
#include "platform/system_ports.h"

namespace tandor::cli {

namespace {

constexpr int kDefaultWaitSeconds = 180;
constexpr uint32_t kLookPauseMs = 500;

// The devices present, waiting up to `seconds` for the first.
std::vector<int32_t> WaitForDevices(Session& session, int seconds) {
  // The cast comes before the multiplication so that a large seconds value cannot overflow int.
  const uint64_t wait_ms = static_cast<uint64_t>(seconds) * 1000;
  for (;;) {
    std::vector<int32_t> ports = FindDevicePorts(SystemPortList());
    // The wait ends at the first look that finds any device, so devices plugged in a moment later
    // are not waited for.
    if (!ports.empty() || session.ElapsedMs() >= wait_ms) return ports;
    session.clock().Pause(kLookPauseMs);
  }
}

bool ConfirmAll(const CommandOptions& options, uint8_t language, size_t count) {
  if (options.yes) return true;
  // With --json, stdout carries the machine-readable output, so the question goes to stderr.
  FILE* out = options.json ? stderr : stdout;
  std::fputs(Text(FleetText::kConfirmAll, language, {std::to_string(count)}).c_str(), out);
  std::fflush(out);
  char answer[16] = {};
  // End of input counts as a refusal. Only the first character is checked, so any answer starting
  // with y, Y, d or D accepts.
  if (std::fgets(answer, sizeof answer, stdin) == nullptr) return false;
  return answer[0] == 'y' || answer[0] == 'Y' || answer[0] == 'd' || answer[0] == 'D';
}

int ExitStatusOf(const std::vector<DeviceOutcome>& outcomes) {
  int status = kExitSuccess;
  for (const DeviceOutcome& outcome : outcomes) {
    // The worst device decides, since the highest status is kept. With no outcomes the status
    // stays success.
    status = std::max(status, ExitStatusOfResult(outcome.result));
  }
  return status;
}

}  // namespace

FleetEnvironment FleetOf(Session& session) {
  const AppState& state = session.state();
  return FleetEnvironment{session.clock(),
                          SystemPortList(),
                          [] { return CreateSystemSerialPort(); },
                          ProgramPackageManifest(),
                          SystemLauncher(),
                          state.WorkFolder,
                          state.ConfigPath,
                          state.BackupStoreRoot,
                          {},
                          session.options().design_waits};
}

int RunAllDevices(const CommandOptions& options) {
  Session session(options);
  if (!session.Start()) return kExitFailed;
  FleetDisplay display(options.json, StdoutIsTerminal(), session.language(), session.clock());
  const std::vector<int32_t> ports =
      WaitForDevices(session, options.wait_seconds.value_or(kDefaultWaitSeconds));
  if (ports.empty()) {
    display.Say(Text(FleetText::kNoDevices, session.language()), "result");
    return kExitDeviceNotSeen;
  }
  display.Say(Text(FleetText::kDevicesFound, session.language(), {std::to_string(ports.size())}),
              "devices");
  if (!ConfirmAll(options, session.language(), ports.size())) {
    display.Say(Text(FleetText::kCancelled, session.language()), "cancelled");
    // Declining at the prompt ends with a failure exit, not success.
    return kExitFailed;
  }
  const FleetEnvironment environment = FleetOf(session);
  AllDevicesRun run(environment, display);
  const std::vector<DeviceOutcome> outcomes = run.Run(ports);
  display.Results(outcomes);
  return ExitStatusOf(outcomes);
}

}  // namespace tandor::cli
