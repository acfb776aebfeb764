// backup DIR and restore DIR: the service's backup-only and restore-only operations with DIR as
// the backup folder.
#include <CLI/CLI.hpp>

#include <string>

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
  OperationMode mode_;
  const char* name_;
  const char* summary_;
  CliText done_;
  CliText failed_;
  std::string folder_;
};

int DataCommand::Execute(const CommandOptions& options) {
  Session session(options);
  if (!session.Start() || !session.UseBackupFolder(folder_)) return kExitFailed;
  const std::optional<int32_t> port = session.WaitForPort(options.wait_seconds.value_or(0));
  if (!port) return kExitDeviceNotSeen;
  if (!session.OpenPort(*port)) return kExitFailed;

  PortRecord request = session.state().Request();
  request.mode = static_cast<int32_t>(mode_);
  request.BackupFirst = mode_ == OperationMode::kBackupOnly ? 1 : 0;
  const bool done = session.service().Download(request) == 0;
  session.console().Finish();
  const std::string folder = DisplayPath(request.backup_folder);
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
      "Write the data saved in DIR back to the device, then remove DIR", CliText::kRestoreDone,
      CliText::kRestoreFailed);
}

}  // namespace tandor::cli
