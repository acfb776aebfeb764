// backup DIR and restore DIR: the service's backup-only and restore-only operations with DIR as
// the backup folder; a backup is made in a staging folder and replaces DIR's only once finished
// and sealed; a restore checks DIR's backup whole before the device is even looked for.
#include <CLI/CLI.hpp>

#include <filesystem>
#include <optional>
#include <string>

#include "cli/backup_folder.h"
#include "cli/cli_texts.h"
#include "cli/command.h"
#include "cli/exit_codes.h"
#include "cli/path_problems.h"
#include "cli/session.h"
#include "config/path_text.h"
#include "package/backup_manifest.h"
#include "platform/text_format.h"
#include "service/after_download.h"
#include "service/backup_check.h"
#include "service/backup_removal.h"

namespace tandor::cli {

namespace {

class DataCommand final : public Command {
 public:
  DataCommand(OperationMode mode, const char* name, const char* summary, CliText done,
              CliText failed)
      : mode_(mode), name_(name), summary_(summary), done_(done), failed_(failed) {}

  const char* Name() const override { return name_; }
  const char* Summary() const override { return summary_; }
  void Declare(CLI::App& command) override {
    command.add_option("DIR", folder_, "The backup folder")->required()->type_name("");
    if (mode_ != OperationMode::kRestoreOnly) return;
    command.add_flag("--check", check_only_,
                     "Check the backup in DIR whole and say whose it is; write nothing");
    command.add_flag("--remove", remove_,
                     "Remove the backup from DIR once its data is back on the device");
  }
  int Execute(const CommandOptions& options) override;

 private:
  // Makes DIR (`folder`, a folder text) the run's backup folder. false: the reason is printed.
  bool UseFolder(Session& session, const std::string& folder,
                 std::optional<BackupStaging>& staging);
  // Loads and checks DIR's backup; prints what it holds, or what is wrong with it.
  bool CheckBackup(Session& session, const std::string& folder);
  // After the operation: the staged backup moved in, the restored one reset into its firmware
  // and, when asked, removed. false: the reason is printed.
  bool Finish(Session& session, const std::string& folder, std::optional<BackupStaging>& staging);

  OperationMode mode_;
  const char* name_;
  const char* summary_;
  CliText done_;
  CliText failed_;
  std::string folder_;
  bool check_only_ = false;
  bool remove_ = false;
};

// Backup: DIR created where missing and the backup made in its staging folder. Restore: DIR must
// hold a backup; it is never created, so that a mistyped name is not answered with a new empty
// folder and the advice to restore from it.
bool DataCommand::UseFolder(Session& session, const std::string& folder,
                            std::optional<BackupStaging>& staging) {
  if (mode_ == OperationMode::kRestoreOnly) {
    if (!HoldsBackup(folder)) {
      session.Say(Text(CliText::kRestoreNoBackup, session.language(), {DisplayPath(folder)}),
                  "failed");
      return false;
    }
    return session.UseBackupFolder(folder);
  }
  staging.emplace(folder);
  std::string error;
  if (!staging->Prepare(error)) {
    const std::string problem =
        FolderProblem(PathFromText(folder), staging->failure(), session.language());
    session.Say(
        Text(CliText::kBackupFolderUnusable, session.language(), {DisplayPath(folder), problem}),
        "error");
    return false;
  }
  return session.UseBackupFolder(staging->staging());
}

bool DataCommand::CheckBackup(Session& session, const std::string& folder) {
  std::string problem;
  const auto backup = LoadBackup(folder, 0, session.service().config(), problem);
  const std::string shown = DisplayPath(folder);
  if (!backup) {
    session.Say(Text(CliText::kBackupDamaged, session.language(), {shown, problem}), "failed");
    return false;
  }
  for (const std::string& warning : backup->warnings)
    session.Say(warning, "warning");
  const std::string taken = backup->manifest ? backup->manifest->taken_at : std::string("?");
  session.Say(
      Text(CliText::kBackupWhole, session.language(),
           {shown, DescribeIdentity(backup->identity), taken,
            std::to_string(backup->nv_file.size() / 136), std::to_string(backup->efs_items.size()),
            std::to_string(backup->wifi_cal_files.size())}),
      "checked");
  return true;
}

bool DataCommand::Finish(Session& session, const std::string& folder,
                         std::optional<BackupStaging>& staging) {
  std::string error;
  if (staging) {
    // A configuration that saves nothing leaves an empty staging folder: it must not take the
    // place of an earlier backup in DIR.
    const std::filesystem::path manifest =
        PathFromText(staging->staging()) / std::string(kBackupManifestName);
    std::error_code ignored;
    if (!std::filesystem::exists(manifest, ignored)) {
      session.Say(Text(CliText::kBackupEmpty, session.language(), {DisplayPath(folder)}), "error");
      return false;
    }
    if (!staging->Commit(error)) {
      session.Say(Text(CliText::kBackupNotMoved, session.language(), {DisplayPath(folder), error}),
                  "error");
      return false;
    }
    return true;
  }
  // The device restarts into its firmware with its data, as after an upgrade; the closing steps log
  // what they could not do.
  static_cast<void>(AfterDownload(session.service().Channel(session.state().Request().channel)));
  if (remove_) RemoveBackup(folder, session.state().Request().channel);
  return true;
}

int DataCommand::Execute(const CommandOptions& options) {
  Session session(options);
  if (!session.Start()) return kExitFailed;
  const std::string folder_text = FolderText(folder_);
  std::optional<BackupStaging> staging;
  if (!UseFolder(session, folder_text, staging)) return kExitFailed;
  // The whole backup is checked before the device is looked for: a damaged one ends here, within
  // seconds, and nothing is written.
  if (mode_ == OperationMode::kRestoreOnly && !CheckBackup(session, folder_text)) {
    return kExitFailed;
  }
  if (check_only_) return kExitSuccess;
  const std::optional<int32_t> port = session.WaitForPort(options.wait_seconds.value_or(0));
  if (!port) return kExitDeviceNotSeen;
  if (!session.OpenPort(*port)) return kExitFailed;

  PortRecord request = session.state().Request();
  request.mode = static_cast<int32_t>(mode_);
  request.BackupFirst = mode_ == OperationMode::kBackupOnly ? 1 : 0;
  bool done = session.service().Download(request) == 0;
  session.console().Finish();
  done = done && Finish(session, folder_text, staging);
  const std::string folder = DisplayPath(folder_text);
  const std::string reason = session.service().FailureReason();
  if (!done && !reason.empty()) session.Say(reason, "reason");
  session.Say(Text(done ? done_ : failed_, session.language(), {folder, folder}),
              done ? "done" : "failed");
  return done ? kExitSuccess : kExitFailed;
}

}  // namespace

std::unique_ptr<Command> MakeBackupCommand() {
  return std::make_unique<DataCommand>(
      OperationMode::kBackupOnly, "backup",
      "Save the device's NV items, EFS files, Wi-Fi MAC and calibration into DIR",
      CliText::kBackupDone, CliText::kBackupFailed);
}

std::unique_ptr<Command> MakeRestoreCommand() {
  return std::make_unique<DataCommand>(
      OperationMode::kRestoreOnly, "restore",
      "Check the backup in DIR whole, then write it back to the device (--check: check only)",
      CliText::kRestoreDone, CliText::kRestoreFailed);
}

}  // namespace tandor::cli
