#include "package/save_nv_folder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "config/path_text.h"
#include "package/backup_store.h"
#include "package/folder_creation.h"
#include "platform/debug_out.h"
#include "platform/text_format.h"

namespace tandor {
namespace {

namespace fs = std::filesystem;

// Beside "SaveNV": the copy being made, and the earlier copy while the new one is put in place.
constexpr char kFreshSuffix[] = ".new";
constexpr char kAsideSuffix[] = ".old";
constexpr char kEfsItemFolder[] = "ITEM_EFS_RFNV";
constexpr char kWifiCalFolder[] = "_WIFI_CAL_FILES";
constexpr char kWifiMacFile[] = "wifi_mac";
constexpr char kNvBackupFile[] = "Channel0.nv";
constexpr char kManifestFile[] = "manifest.json";

// Copies `source` over `destination`. libstdc++ on Windows takes any existing destination for the
// source itself (its file records carry no inode numbers) and refuses to copy, so the old copy is
// removed first, once the source is known to be there.
bool ReplaceFile(const fs::path& source, const fs::path& destination) {
  std::error_code error;
  if (!fs::is_regular_file(source, error)) return false;
  fs::remove(destination, error);
  return fs::copy_file(source, destination, error);
}

// Copies every entry of `source` that is not a folder to `destination` (ending with the
// separator). false: `source` could not be listed or a file failed; a copy that lacks a file
// would restore a device only in part.
bool CopyFolderFiles(const std::string& source, const std::string& destination) {
  std::error_code error;
  fs::directory_iterator entries(PathFromText(source), error);
  if (error) return false;
  for (const fs::directory_entry& entry : entries) {
    std::error_code ignored;
    if (entry.is_directory(ignored)) continue;
    if (!ReplaceFile(entry.path(), PathFromText(destination) / entry.path().filename())) {
      return false;
    }
  }
  return true;
}

bool CopyFile(const std::string& source, const std::string& destination) {
  return ReplaceFile(PathFromText(source), PathFromText(destination));
}

// Whether `path` may exist: a folder that cannot be searched counts as holding it, so that the
// copy is tried and its failure seen.
bool MayExist(const std::string& path) {
  std::error_code error;
  return fs::exists(PathFromText(path), error) || error;
}

// Copies the backup's calibration set, when it has one.
bool SaveWifiCalFiles(const std::string& backup, const std::string& saved) {
  const std::string source = backup + kWifiCalFolder;
  std::error_code error;
  if (!fs::is_directory(PathFromText(source), error)) return true;
  const std::string destination = saved + kWifiCalFolder + "\\";
  return CreateFolder(destination) && CopyFolderFiles(source, destination);
}

bool Fail(const char* trace) {
  DebugOut(trace);
  return false;
}

// Copies the backup folder's data into the empty folder `saved` (ending with the separator).
bool CopyBackup(const std::string& backup, const std::string& saved) {
  if (!CreateFolder(saved)) return false;
  const std::string saved_items = saved + kEfsItemFolder + "\\";
  if (!CreateFolder(saved_items)) return false;
  if (!CopyFolderFiles(backup + kEfsItemFolder, saved_items)) return Fail("CopyDir RFNV fail");
  // Configurations that keep no Wi-Fi MAC write no "wifi_mac".
  if (MayExist(backup + kWifiMacFile) && !CopyFile(backup + kWifiMacFile, saved + kWifiMacFile)) {
    return Fail("save wifi_mac fail");
  }
  if (!CopyFile(backup + kNvBackupFile, saved + kNvBackupFile)) {
    return Fail("save Channel0.nv fail");
  }
  if (!SaveWifiCalFiles(backup, saved)) return Fail("save _WIFI_CAL_FILES fail");
  // The manifest goes last, as it was written last: a copy without it is an unfinished one.
  if (MayExist(backup + kManifestFile) &&
      !CopyFile(backup + kManifestFile, saved + kManifestFile)) {
    return Fail("save manifest.json fail");
  }
  return true;
}

// Puts the folder `fresh` in the place of the folder `saved` (texts without the closing
// separator). The earlier copy is moved aside first, not deleted, so that a failing rename can
// bring it back: "SaveNV" never holds parts of two backups, nor goes missing while it held one.
bool ReplaceFolder(const std::string& fresh, const std::string& saved) {
  const fs::path target = PathFromText(saved);
  const fs::path aside = PathFromText(saved + kAsideSuffix);
  std::error_code error;
  fs::remove_all(aside, error);
  if (error) return false;
  const bool had_earlier = fs::exists(target, error);
  if (error) return false;
  if (had_earlier) {
    fs::rename(target, aside, error);
    if (error) return false;
  }
  fs::rename(PathFromText(fresh), target, error);
  if (error) {
    std::error_code ignored;
    if (had_earlier) fs::rename(aside, target, ignored);
    return false;
  }
  fs::remove_all(aside, error);  // a copy left here goes with the next replacement
  return true;
}

}  // namespace

bool HasSavedBackup(const std::string& backup_folder) {
  const std::ifstream file(
      PathFromText(backup_folder + "\\" + std::string(kSaveNvFolderName) + "\\" + kNvBackupFile),
      std::ios::binary);
  return file.is_open();
}

bool SaveBackupToSaveNV(const std::string& backup_folder) {
  return CopyBackupToSaveNV(backup_folder, backup_folder);
}

bool CopyBackupToSaveNV(const std::string& backup, const std::string& work_folder) {
  const std::string saved = work_folder + std::string(kSaveNvFolderName);
  const std::string fresh = saved + kFreshSuffix;
  std::error_code error;
  fs::remove_all(PathFromText(fresh), error);  // what an interrupted copy left
  if (error) return false;
  if (CopyBackup(backup, fresh + "\\")) {
    if (ReplaceFolder(fresh, saved)) return true;
    DebugOut("replace SaveNV fail");
  }
  fs::remove_all(PathFromText(fresh), error);
  return false;
}

bool MirrorBackupIntoSaveNV(const std::string& backup, const std::string& work_folder,
                            std::chrono::system_clock::time_point when, std::string& note) {
  const std::string saved = work_folder + std::string(kSaveNvFolderName);
  std::error_code error;
  if (fs::exists(fs::symlink_status(PathFromText(saved), error))) {
    if (!BackupRestored(saved)) {
      note = Format(
          "%s holds another unrestored backup and stays as it is; this run's backup is "
          "kept in %s",
          saved.c_str(), backup.c_str());
      return false;
    }
    // A restored copy is archived beside it, never deleted.
    std::string stamp = UtcTimeText(when);
    stamp.erase(std::remove(stamp.begin(), stamp.end(), ':'), stamp.end());
    fs::rename(PathFromText(saved), PathFromText(saved + "-restored-" + stamp), error);
    if (error) {
      note = Format("%s could not be archived (%s); this device's backup is kept in %s",
                    saved.c_str(), error.message().c_str(), backup.c_str());
      return false;
    }
  }
  if (CopyBackupToSaveNV(backup + "\\", work_folder)) return true;
  note = Format("The copy of %s into %s failed; the backup is kept in %s", backup.c_str(),
                saved.c_str(), backup.c_str());
  return false;
}

}  // namespace tandor
