// The saved backups of every device the tool has upgraded, kept where a reboot or a cleaner of
// temporary files does not reach them (the user's state folder). Each backup is a folder of its
// own, named by the device's identity and the time it was taken; a backup is never overwritten,
// and one whose data went back to its device is marked restored rather than deleted.
//
//   <root>/<identity>-<YYYYMMDD-HHMMSS>[-n]/   one backup, its manifest written last
//   <root>/<...>/restored.json                  written once the data is back on the device
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "package/backup_manifest.h"

namespace tandor {

// The file that marks a backup as restored.
inline constexpr std::string_view kRestoredMarkerName = "restored.json";

struct StoredBackup {
  std::string folder;  // a folder text, without the closing separator
  // The manifest as read (its files not yet checked); nothing: the backup's writing never ended,
  // or it is of the older layout.
  std::optional<BackupManifest> manifest;
  bool restored = false;
  std::string restored_at;  // UTC, when restored
};

// Whether two stored folders hold the same sealed backup (a store's backup and its "SaveNV"
// copy): the same time and the same device. Folders without a manifest are never the same.
bool SameSealedBackup(const StoredBackup& a, const StoredBackup& b);

// Whether `folder` holds a restored marker.
bool BackupRestored(const std::string& folder);
// Marks the backup in `folder` restored (its marker written whole). false: `error` says why.
bool MarkBackupRestored(const std::string& folder, std::chrono::system_clock::time_point when,
                        std::string& error);
// The backup folder as the store lists it: its manifest and marker read.
StoredBackup DescribeStoredBackup(const std::string& folder);

class BackupStore {
 public:
  explicit BackupStore(std::filesystem::path root) : root_(std::move(root)) {}

  // UserStateFolder()/"backups"; empty when the system names no state folder.
  static std::filesystem::path DefaultRoot();

  const std::filesystem::path& root() const { return root_; }

  // Creates a fresh, empty folder for a backup of `identity_name` taken at `when` (the root is
  // created where missing, readable by its owner only). nothing: `error` says why.
  std::optional<std::string> NewEntry(std::string_view identity_name,
                                      std::chrono::system_clock::time_point when,
                                      std::string& error) const;

  // Every backup folder of the store, newest first (by folder name's time, then name).
  std::vector<StoredBackup> List() const;

 private:
  std::filesystem::path root_;
};

}  // namespace tandor
