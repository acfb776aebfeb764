#include "package/save_nv_folder.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "config/path_text.h"
#include "package/folder_creation.h"
#include "platform/debug_out.h"

namespace tandor {
namespace {

namespace fs = std::filesystem;

constexpr char kSaveFolder[] = "SaveNV\\";
constexpr char kEfsItemFolder[] = "ITEM_EFS_RFNV";
constexpr char kWifiCalFolder[] = "_WIFI_CAL_FILES";
constexpr char kWifiMacFile[] = "wifi_mac";
constexpr char kNvBackupFile[] = "Channel0.nv";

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
// separator), replacing existing files; a file that fails is skipped. false: `source` could not
// be listed.
bool CopyFolderFiles(const std::string& source, const std::string& destination) {
  std::error_code error;
  fs::directory_iterator entries(PathFromText(source), error);
  if (error) return false;
  for (const fs::directory_entry& entry : entries) {
    std::error_code ignored;
    if (entry.is_directory(ignored)) continue;
    ReplaceFile(entry.path(), PathFromText(destination) / entry.path().filename());
  }
  return true;
}

bool CopyFile(const std::string& source, const std::string& destination) {
  return ReplaceFile(PathFromText(source), PathFromText(destination));
}

// Replaces the saved calibration set with the backup's; a backup without one leaves it alone.
bool SaveWifiCalFiles(const std::string& backup, const std::string& saved) {
  const std::string source = backup + kWifiCalFolder;
  std::error_code error;
  if (!fs::is_directory(PathFromText(source), error)) return true;
  const std::string destination = saved + kWifiCalFolder + "\\";
  fs::remove_all(PathFromText(destination), error);
  if (error || !CreateFolder(destination)) return false;
  return CopyFolderFiles(source, destination);
}

bool Fail(const char* trace) {
  DebugOut(trace);
  return false;
}

}  // namespace

bool HasSavedBackup(const PortRecord& record) {
  const std::ifstream file(PathFromText(record.backup_folder + "\\SaveNV" + "\\" + kNvBackupFile),
                           std::ios::binary);
  return file.is_open();
}

bool SaveBackupToSaveNV(const PortRecord& record) {
  const std::string& backup = record.backup_folder;
  const std::string saved = backup + kSaveFolder;
  if (!CreateFolder(saved)) return false;
  const std::string saved_items = saved + kEfsItemFolder + "\\";
  if (!CreateFolder(saved_items)) return false;
  if (!CopyFolderFiles(backup + kEfsItemFolder, saved_items)) return Fail("CopyDir RFNV fail");
  if (!CopyFile(backup + kWifiMacFile, saved + kWifiMacFile)) return Fail("save wifi_mac fail");
  if (!CopyFile(backup + kNvBackupFile, saved + kNvBackupFile)) {
    return Fail("save Channel0.nv fail");
  }
  if (!SaveWifiCalFiles(backup, saved)) return Fail("save _WIFI_CAL_FILES fail");
  return true;
}

}  // namespace tandor
