// update: what the dialog's "Update" button does, on the command line. The device watcher looks
// for the device; once it is seen, the command shows its port and version, asks before it starts
// (on a terminal, unless --yes), runs the upgrade worker and prints progress and the verdict.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/backup_candidates.h"
#include "app/ui_language.h"
#include "cli/all_devices_command.h"
#include "cli/backup_folder.h"
#include "cli/cli_texts.h"
#include "cli/command.h"
#include "cli/exit_codes.h"
#include "cli/result_exit_status.h"
#include "cli/session.h"
#include "platform/console.h"
#include "platform/text_format.h"

namespace tandor::cli {

namespace {

constexpr int kDefaultWaitSeconds = 180;
constexpr uint32_t kWaitPollMs = 200;

class UpdateCommand final : public Command {
 public:
  const char* Name() const override { return "update"; }
  const char* Summary() const override {
    return "Upgrade the device's firmware and keep its data (the default command)";
  }
  void Declare(CLI::App& command) override {
    command
        .add_option("--from-backup", from_backup_,
                    "Repair a device that cannot say who it is from the backup in DIR")
        ->type_name("DIR");
    command.add_flag("--all", all_,
                     "Upgrade every device plugged in (up to eight) at once, each keeping its "
                     "own backup");
  }
  int Execute(const CommandOptions& options) override;

 private:
  static bool WaitForDevice(Session& session, int seconds);
  static void SayDevice(Session& session);
  static bool Confirm(Session& session);
  static void WaitForWorker(Session& session);
  // For a device that cannot say who it is, with several backups waiting for their device: the
  // one the user names (asked on a terminal). false: none was chosen; the reason is printed.
  bool ChooseBackup(Session& session);

  std::string from_backup_;
  bool all_ = false;
};

bool DeviceCannotSayWhoItIs(Session& session) {
  return session.state().DeviceBuildVersion().empty() && session.state().DeviceImei().empty();
}

bool UpdateCommand::ChooseBackup(Session& session) {
  if (!DeviceCannotSayWhoItIs(session)) return true;
  const std::vector<BackupCandidate> candidates =
      UnrestoredBackups(session.state(), session.service());
  if (candidates.size() < 2) return true;
  for (size_t i = 0; i < candidates.size(); ++i) {
    session.Say(
        Format("%zu. %s  %s  %s", i + 1, DisplayPath(candidates[i].folder).c_str(),
               DescribeIdentity(candidates[i].identity).c_str(), candidates[i].taken_at.c_str()),
        "backup");
  }
  if (session.options().yes || session.options().json || !StdinIsTerminal()) {
    session.Say(Text(CliText::kChooseBackupNeeded, session.language()), "error");
    return false;
  }
  std::fputs(Text(CliText::kChooseBackup, session.language()).data(), stdout);
  std::fflush(stdout);
  char answer[16] = {};
  if (std::fgets(answer, sizeof answer, stdin) == nullptr) return false;
  const long number = std::strtol(answer, nullptr, 10);
  if (number < 1 || number > static_cast<long>(candidates.size())) return false;
  session.state().ChosenBackup = candidates[static_cast<size_t>(number - 1)].folder;
  return true;
}

bool UpdateCommand::WaitForDevice(Session& session, int seconds) {
  const uint64_t wait_ms = static_cast<uint64_t>(seconds) * 1000;
  // The look of the watcher that first showed a port without a version. Such a port is a device
  // in download mode, which the update repairs, or one still starting, whose version a later look
  // reads: without a person to watch the dialog, the command waits for one more look before it
  // takes the device for one that has no version.
  std::optional<uint64_t> bare_port_look;
  for (;;) {
    const DialogState state = session.model().state();
    const uint64_t look = session.model().PortReports();
    if (state.update_enabled && !state.version.empty()) return true;
    // Within a look the version report (which disables "Update" when empty) comes just before the
    // port report: only a port that is gone starts the count again.
    if (state.port.empty()) {
      bare_port_look.reset();
    } else if (!bare_port_look) {
      bare_port_look = look;
    } else if (look > *bare_port_look && state.update_enabled) {
      return true;
    }
    if (session.ElapsedMs() >= wait_ms) return state.update_enabled;
    session.clock().Pause(kWaitPollMs);
    session.console().Tick(session.ElapsedMs());
  }
}

void UpdateCommand::SayDevice(Session& session) {
  const DialogState ready = session.model().state();
  session.Say(
      Format("%s %s  %s %s", std::string(Text(CliText::kPortLabel, session.language())).c_str(),
             ready.port.c_str(),
             std::string(Text(CliText::kVersionLabel, session.language())).c_str(),
             ready.version.c_str()),
      "device");
}

bool UpdateCommand::Confirm(Session& session) {
  const DialogState state = session.model().state();
  if (session.options().yes) return true;
  const std::string question =
      Text(CliText::kConfirm, session.language(), {state.port, state.version});
  // With --json, standard output carries JSON only.
  FILE* out = session.options().json ? stderr : stdout;
  std::fputs(question.c_str(), out);
  std::fflush(out);
  char answer[16] = {};
  if (std::fgets(answer, sizeof answer, stdin) == nullptr) return false;
  return answer[0] == 'y' || answer[0] == 'Y' || answer[0] == 'd' || answer[0] == 'D';
}

void UpdateCommand::WaitForWorker(Session& session) {
  while (!session.application().UpgradeFinished()) {
    session.clock().Pause(kWaitPollMs);
    session.console().Tick(session.ElapsedMs());
  }
}

int UpdateCommand::Execute(const CommandOptions& options) {
  // Nobody could answer the question: an upgrade is never started unasked.
  if (!options.yes && !StdinIsTerminal()) {
    const uint8_t language = LanguageFromName(options.lang).value_or(LanguageFromEnvironment());
    std::fprintf(stderr, "tandor-update: %s\n",
                 std::string(Text(CliText::kConfirmNeedsTerminal, language)).c_str());
    return kExitUsage;
  }
  if (all_) {
    if (!from_backup_.empty()) {
      std::fprintf(stderr, "tandor-update: --all and --from-backup cannot be used together\n");
      return kExitUsage;
    }
    return RunAllDevices(options);
  }
  Session session(options);
  if (!session.Start()) return kExitFailed;
  if (!from_backup_.empty()) {
    const std::string folder = FolderText(from_backup_);
    if (!HoldsBackup(folder)) {
      session.Say(Text(CliText::kRestoreNoBackup, session.language(), {DisplayPath(folder)}),
                  "error");
      return kExitUsage;
    }
    session.state().ChosenBackup = folder;
  }
  const int wait_seconds = options.wait_seconds.value_or(kDefaultWaitSeconds);
  // A named port is looked at first, so that a stale or missing one is named as it is.
  if (!options.port.empty() && !session.WaitForPort(wait_seconds)) return kExitDeviceNotSeen;
  session.application().StartWatcher();
  // The firmware the device ran when the upgrade started, for the summary.
  std::string old_version;
  // The watcher goes on looking while the question waits for the user: when it has lost the
  // device by the answer, "Update" is disabled and starts nothing, and the command looks for the
  // device again in what is left of the wait.
  for (;;) {
    if (!WaitForDevice(session, wait_seconds)) {
      session.application().HoldWatcher();
      EventResult replug;
      replug.code = RESULT_REPLUG;
      replug.exit_status = kExitDeviceNotSeen;
      replug.text = Text(CliText::kResultReplug, session.language());
      session.SayResult(replug, false);
      return kExitDeviceNotSeen;
    }
    SayDevice(session);
    if (session.state().ChosenBackup.empty() && !ChooseBackup(session)) {
      session.application().HoldWatcher();
      return kExitUsage;
    }
    if (!Confirm(session)) {
      session.application().HoldWatcher();
      session.Say(Text(CliText::kCancelled, session.language()), "cancelled");
      return kExitFailed;
    }
    old_version = session.model().state().version;
    if (session.model().ClickUpdate()) break;
  }
  WaitForWorker(session);
  const int32_t result = session.application().WaitForUpgrade();
  session.console().Finish();
  const int status = ExitStatusOfResult(result);
  // The verdict in the command line's own words. The code is the run's result as the exit status
  // gives it (result_exit_status.h): the service's own failure values are folded into one.
  EventResult outcome;
  outcome.code = status;
  outcome.exit_status = status;
  outcome.text = Text(ResultText(result), session.language());
  outcome.old_version = old_version;
  if (status == kExitSuccess) {
    outcome.new_version = session.service().VersionText(session.state().Request().channel);
  }
  if (status != kExitSuccess) outcome.reason = session.service().FailureReason();
  const std::string kept = session.application().KeptBackup();
  if (status != kExitSuccess) outcome.kept_backup = kept;
  // The service gave up a device that answered nothing: it needs re-plugging.
  if (status == kExitDeviceNotSeen) {
    outcome.next_steps.emplace_back(Text(CliText::kReplugDataKept, session.language()));
    if (!kept.empty()) {
      outcome.next_steps.push_back(
          Text(CliText::kDataKeptIn, session.language(), {DisplayPath(kept)}));
    }
  }
  // The next step names the kept backup only when the run left the device's data in one.
  if (status == kExitFailed && !kept.empty()) {
    const std::string saved = DisplayPath(kept);
    const CliText next_step = NextStepAfterFailedUpdate(session.service().LastErrorCode());
    outcome.next_steps.push_back(Text(next_step, session.language(), {saved, saved}));
  }
  session.SayResult(outcome, true);
  return status;
}

}  // namespace

std::unique_ptr<Command> MakeUpdateCommand() {
  return std::make_unique<UpdateCommand>();
}

}  // namespace tandor::cli
