#include "app/backup_candidates.h"

#include <algorithm>
#include <filesystem>

#include "config/path_text.h"
#include "service/backup_check.h"

namespace tandor {

namespace {

constexpr char kSaveNvName[] = "SaveNV";
constexpr size_t kBuildVersionSlot = 8;

bool FolderPresent(const std::string& folder) {
  std::error_code error;
  return std::filesystem::is_directory(
      std::filesystem::symlink_status(PathFromText(folder), error));
}

BackupCandidate FromManifest(const std::string& folder, const BackupManifest& manifest) {
  BackupCandidate candidate{folder, manifest.device.Known(), manifest.taken_at, {}};
  if (manifest.device.versions.size() > kBuildVersionSlot) {
    candidate.firmware = manifest.device.versions[kBuildVersionSlot];
  }
  return candidate;
}

// The same backup stored twice (the store's copy and its "SaveNV" mirror).
bool SameBackup(const BackupCandidate& a, const BackupCandidate& b) {
  return !a.taken_at.empty() && a.taken_at == b.taken_at && a.identity == b.identity;
}

}  // namespace

BackupStore StoreOf(const AppState& state) {
  return BackupStore(state.BackupStoreRoot.empty() ? BackupStore::DefaultRoot()
                                                   : PathFromText(state.BackupStoreRoot));
}

std::string SaveNvFolder(const AppState& state) {
  return state.WorkFolder + kSaveNvName;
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
  std::vector<BackupCandidate> stored_backups;  // restored or not
  for (const StoredBackup& stored : StoreOf(state).List()) {
    if (!stored.manifest) continue;  // its writing never ended
    stored_backups.push_back(FromManifest(stored.folder, *stored.manifest));
    if (!stored.restored) candidates.push_back(stored_backups.back());
  }
  const std::string save_nv = SaveNvFolder(state);
  if (FolderPresent(save_nv) && !BackupRestored(save_nv)) {
    const BackupCandidate mirror = CandidateOf(save_nv, service, state.Request().channel);
    // The mirror of a stored backup goes with it: restored with it, chosen as it.
    const bool stored_already = std::any_of(
        stored_backups.begin(), stored_backups.end(),
        [&](const BackupCandidate& candidate) { return SameBackup(candidate, mirror); });
    // A "SaveNV" of the older layout has no time: it is older than any sealed backup.
    if (!stored_already) candidates.push_back(mirror);
  }
  return candidates;
}

}  // namespace tandor
