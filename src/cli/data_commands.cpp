// backup DIR and restore DIR: the service's backup-only and restore-only operations with DIR as
// the backup folder; a backup is made in a staging folder and replaces DIR's only once finished.
#include <CLI/CLI.hpp>

#include <optional>
#include <string>

#include "cli/backup_folder.h"
#include "cli/cli_texts.h"
#include "cli/command.h"
#include "cli/exit_codes.h"
#include "cli/session.h"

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
    command.add_option("DIR", folder_, "The backup folder")->required();
  }
  int Execute(const CommandOptions& options) override;

 private:
  // Makes DIR (`folder`, a folder text) the run's backup folder. false: the reason is printed.
  bool UseFolder(Session& session, const std::string& folder,
                 std::optional<BackupStaging>& staging);

  OperationMode mode_;
  const char* name_;
  const char* summary_;
  CliText done_;
  CliText failed_;
  std::string folder_;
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
    session.Say(Text(CliText::kStartupFailed, session.language(), {DisplayPath(folder), error}),
                "error");
    return false;
  }
  return session.UseBackupFolder(staging->staging());
}

int DataCommand::Execute(const CommandOptions& options) {
  Session session(options);
  if (!session.Start()) return kExitFailed;
  const std::string folder_text = FolderText(folder_);
  std::optional<BackupStaging> staging;
  if (!UseFolder(session, folder_text, staging)) return kExitFailed;
  const std::optional<int32_t> port = session.WaitForPort(options.wait_seconds.value_or(0));
  if (!port) return kExitDeviceNotSeen;
  if (!session.OpenPort(*port)) return kExitFailed;

  PortRecord request = session.state().Request();
  request.mode = static_cast<int32_t>(mode_);
  request.BackupFirst = mode_ == OperationMode::kBackupOnly ? 1 : 0;
  bool done = session.service().Download(request) == 0;
  session.console().Finish();
  const std::string folder = DisplayPath(folder_text);
  std::string error;
  if (done && staging && !staging->Commit(error)) {
    session.Say(Text(CliText::kBackupNotMoved, session.language(), {folder, error}), "error");
    done = false;
  }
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
      "Write the data saved in DIR back to the device, then remove it from DIR",
      CliText::kRestoreDone, CliText::kRestoreFailed);
}

}  // namespace tandor::cli
