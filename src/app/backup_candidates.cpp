#include "app/backup_candidates.h"

#include <algorithm>
#include <filesystem>

#include "config/path_text.h"
#include "device/diag_codec.h"
#include "package/save_nv_folder.h"
#include "service/backup_check.h"

namespace tandor {

namespace {

bool FolderPresent(const std::string& folder) {
  std::error_code error;
  return std::filesystem::is_directory(
      std::filesystem::symlink_status(PathFromText(folder), error));
}

BackupCandidate FromManifest(const std::string& folder, const BackupManifest& manifest) {
  BackupCandidate candidate{folder, manifest.device.Known(), manifest.taken_at, {}};
  if (manifest.device.versions.size() > diag::kBuildVersionSlot) {
    candidate.firmware = manifest.device.versions[diag::kBuildVersionSlot];
  }
  return candidate;
}

}  // namespace

BackupStore StoreOf(const AppState& state) {
  return BackupStore(state.BackupStoreRoot.empty() ? BackupStore::DefaultRoot()
                                                   : PathFromText(state.BackupStoreRoot));
}

std::string SaveNvFolder(const AppState& state) {
  return state.WorkFolder + std::string(kSaveNvFolderName);
}

BackupCandidate CandidateOf(const std::string& folder, CDownloadService& service, int channel) {
  const StoredBackup stored = DescribeStoredBackup(folder);
  if (stored.manifest) return FromManifest(folder, *stored.manifest);
  // A backup of the older layout tells its owner only through its NV items.
  std::string problem;
  const auto contents = LoadBackup(folder, channel, service.config(), problem);
  BackupCandidate candidate{folder, {}, {}, {}};
  if (contents) candidate.identity = contents->identity;
  return candidate;
}

std::vector<BackupCandidate> UnrestoredBackups(const AppState& state, CDownloadService& service) {
  std::vector<BackupCandidate> candidates;
  const std::vector<StoredBackup> stored = StoreOf(state).List();  // restored or not
  for (const StoredBackup& backup : stored) {
    // A backup without a manifest never finished its writing.
    if (backup.manifest && !backup.restored) {
      candidates.push_back(FromManifest(backup.folder, *backup.manifest));
    }
  }
  const std::string save_nv = SaveNvFolder(state);
  if (FolderPresent(save_nv) && !BackupRestored(save_nv)) {
    // The copy of a stored backup goes with it: restored with it, chosen as it.
    const StoredBackup mirror = DescribeStoredBackup(save_nv);
    const bool stored_already =
        std::any_of(stored.begin(), stored.end(),
                    [&](const StoredBackup& backup) { return SameSealedBackup(backup, mirror); });
    // A "SaveNV" of the older layout has no time: it is older than any sealed backup.
    if (!stored_already)
      candidates.push_back(CandidateOf(save_nv, service, state.Request().channel));
  }
  return candidates;
}

}  // namespace tandor
