/*
 * Writes a backup's manifest once its files are on disk. It reads each file the configuration says
 * the backup keeps and records its path, size and SHA-256, together with the NV file's record ids
 * and the device identity. It then writes the manifest text in one atomic step. LoadBackup later
 * checks the folder against these records, so the paths recorded here use "/" and the same folder
 * names the loader looks up.
 */
#include "service/backup_seal.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "config/path_text.h"
#include "platform/data_files.h"
#include "platform/sha256.h"
#include "platform/text_format.h"
#include "service/backup_items.h"
#include "service/backup_layout.h"
#include "service/nv_backup_file.h"

namespace tandor {

namespace {

namespace fs = std::filesystem;

// Larger than any file the backup writes; a file beyond it is not the backup's.
constexpr size_t kLargestSealedFile = nv_file::kMaxRecords * nv_file::kRecordSize;

bool AddFile(const fs::path& root, const std::string& shown, BackupManifest& manifest,
             std::vector<uint8_t>& bytes, std::string& error) {
  std::string reason;
  if (!ReadPlainFile(root / PathFromText(shown), kLargestSealedFile, bytes, reason)) {
    // The error is prefixed with the path as the manifest shows it, such as "Channel0.nv: ...".
    error = shown + ": " + reason;
    return false;
  }
  // The shown path, with "/" between folder and name, is the key FindFile looks the file up by on
  // load.
  manifest.files.push_back({shown, bytes.size(), Sha256Hex(bytes)});
  return true;
}

// The files of a sub-folder, by name; a folder that is not there adds none.
bool AddFolder(const fs::path& root, std::string_view folder_text, BackupManifest& manifest,
               std::string& error) {
  const std::string folder = LayoutFolderName(folder_text);
  std::error_code failure;
  // symlink_status does not follow links, so a link to a folder counts as no folder and adds no
  // files.
  if (!fs::is_directory(fs::symlink_status(root / folder, failure))) return true;
  std::vector<std::string> names;
  for (fs::directory_iterator entry(root / folder, failure), end; !failure && entry != end;
       entry.increment(failure)) {
    names.push_back(entry->path().filename().string());
  }
  if (failure) {
    error = folder + ": " + failure.message();
    return false;
  }
  // Sorting gives the manifest the same file order on every run, whatever order the directory
  // listing returns.
  std::sort(names.begin(), names.end());
  std::vector<uint8_t> bytes;
  for (const std::string& name : names) {
    // Each file is read whole, up to kLargestSealedFile bytes; the first unreadable one ends the
    // seal.
    if (!AddFile(root, folder + "/" + name, manifest, bytes, error)) return false;
  }
  return true;
}

std::vector<int32_t> RecordIds(const std::vector<uint8_t>& nv_file) {
  std::vector<int32_t> ids;
  for (const NvFileRecord& record : NvFileRecords(nv_file))
    ids.push_back(NvFileRecordId(record));
  return ids;
}

}  // namespace

bool SealBackup(const std::string& folder, int channel, const DownloadServiceConfig& settings,
                const DeviceIdentity& device, std::chrono::system_clock::time_point taken_at,
                std::string& error) {
  const fs::path root = PathFromText(folder);
  BackupManifest manifest;
  manifest.tool_version = std::string(ToolVersion());
  manifest.taken_at = UtcTimeText(taken_at);
  manifest.channel = channel;
  manifest.device = device;
  manifest.items = ItemListsOf(settings);
  std::vector<uint8_t> bytes;
  if (KeepsNvFile(manifest.items)) {
    if (!AddFile(root, NvBackupFileName(channel), manifest, bytes, error)) return false;
    // The ids come from the same bytes that were just hashed, so they are the list CheckNvIds
    // compares the file's records against.
    manifest.nv_items = RecordIds(bytes);
  }
  if (KeepsWifiMac(manifest.items) &&
      !AddFile(root, std::string(backup_layout::kWifiMacFile), manifest, bytes, error)) {
    return false;
  }
  // Either folder failing returns before the manifest is written.
  if (!AddFolder(root, backup_layout::kEfsItemFolder, manifest, error) ||
      !AddFolder(root, backup_layout::kWifiCalFolder, manifest, error)) {
    return false;
  }
  const std::string text = ManifestText(manifest);
  std::string reason;
  // This is reached only when every file was read, so a manifest is written only when every file
  // it lists could be read.
  if (!WriteFileAtomically(root / std::string(kBackupManifestName),
                           std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                           reason)) {
    error = std::string(kBackupManifestName) + ": " + reason;
    return false;
  }
  return true;
}

}  // namespace tandor
