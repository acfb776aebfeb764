// backups: the device data backups this user's runs saved, newest first, with whose they are,
// the firmware the device ran, when they were taken and whether their data went back to the
// device; the work folder's "SaveNV" copy too.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <filesystem>
#include <string>

#include "app/backup_candidates.h"
#include "cli/cli_texts.h"
#include "cli/command.h"
#include "cli/exit_codes.h"
#include "cli/session.h"
#include "config/path_text.h"
#include "device/diag_codec.h"
#include "package/backup_store.h"

namespace tandor::cli {

namespace {

// Declares no options of its own: Execute lists what the session's store holds, plus the work
// folder's SaveNV copy.
class BackupsCommand final : public Command {
 public:
  const char* Name() const override { return "backups"; }
  const char* Summary() const override {
    return "List the saved backups: folder, device, firmware, time, restored or not";
  }
  void Declare(CLI::App&) override {}
  int Execute(const CommandOptions& options) override;

 private:
  static void Print(Session& session, const StoredBackup& backup);
};

// There are three states, checked in this order: a backup with no manifest gives the unfinished
// text whatever restored says; a restored backup has its restore time filled into the text; any
// other backup reads as waiting for its device.
std::string StatusOf(Session& session, const StoredBackup& backup) {
  if (!backup.manifest) return Text(CliText::kBackupUnsealed, session.language()).data();
  if (backup.restored)
    return Text(CliText::kBackupRestored, session.language(), {backup.restored_at});
  return Text(CliText::kBackupNotRestored, session.language()).data();
}

// The firmware comes from the build-version slot only when the versions list reaches that slot,
// and it is left off when empty; a backup without a manifest shows just its folder and status.
void BackupsCommand::Print(Session& session, const StoredBackup& backup) {
  std::string line = DisplayPath(backup.folder);
  if (backup.manifest) {
    const DeviceIdentity& device = backup.manifest->device;
    const std::string firmware = device.versions.size() > diag::kBuildVersionSlot
                                     ? device.versions[diag::kBuildVersionSlot]
                                     : "";
    line += "\n  " + DescribeIdentity(device.Known()) + "\n  " + backup.manifest->taken_at +
            (firmware.empty() ? "" : "  " + firmware);
  }
  line += "\n  " + StatusOf(session, backup);
  session.Say(line, "backup");
}

// The session must start first, because both the store and the SaveNV folder come from its state;
// stored backups keep the order List gives, and SaveNV, when added, comes last.
int BackupsCommand::Execute(const CommandOptions& options) {
  Session session(options);
  if (!session.Start()) return kExitFailed;
  const BackupStore store = StoreOf(session.state());
  std::vector<StoredBackup> backups = store.List();
  const std::string save_nv = SaveNvFolder(session.state());
  std::error_code error;
  // The error_code form makes a failed check count as no folder instead of throwing.
  if (std::filesystem::is_directory(PathFromText(save_nv), error)) {
    // "SaveNV" is listed unless it is the copy of a stored backup.
    const StoredBackup mirror = DescribeStoredBackup(save_nv);
    const bool copy = std::any_of(backups.begin(), backups.end(), [&](const StoredBackup& stored) {
      return SameSealedBackup(stored, mirror);
    });
    if (!copy) backups.push_back(mirror);
  }
  // An empty listing is not a failure: it names the store's root and exits with success.
  if (backups.empty()) {
    session.Say(Text(CliText::kNoBackups, session.language(), {store.root().string()}), "none");
    return kExitSuccess;
  }
  for (const StoredBackup& backup : backups)
    Print(session, backup);
  return kExitSuccess;
}

}  // namespace

std::unique_ptr<Command> MakeBackupsCommand() {
  return std::make_unique<BackupsCommand>();
}

}  // namespace tandor::cli
