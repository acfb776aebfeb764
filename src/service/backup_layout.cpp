/*
 * Builds and parses the names of a backup folder's entries. These are the sub-folder names without
 * their backslashes, the per-channel NV file name, and EFS item file names, which are ids written
 * as eight digits.
 */
#include "service/backup_layout.h"

#include "package/backup_manifest.h"
#include "platform/text_format.h"

namespace tandor {

namespace {

constexpr size_t kItemFileNameDigits = 8;

}  // namespace

std::string LayoutFolderName(std::string_view folder_text) {
  // Strips every leading and trailing backslash and keeps any inner ones, so "\\ITEM_EFS_RFNV\\"
  // gives "ITEM_EFS_RFNV".
  while (!folder_text.empty() && folder_text.front() == '\\')
    folder_text.remove_prefix(1);
  while (!folder_text.empty() && folder_text.back() == '\\')
    folder_text.remove_suffix(1);
  return std::string(folder_text);
}

std::string NvBackupFileName(int channel) {
  return Format("Channel%d.nv", channel);
}

std::vector<std::string> BackupEntryNames(int channel) {
  return {NvBackupFileName(channel), std::string(backup_layout::kWifiMacFile),
          LayoutFolderName(backup_layout::kEfsItemFolder),
          LayoutFolderName(backup_layout::kWifiCalFolder), std::string(kBackupManifestName)};
}

std::string FolderOfPath(const std::string& path) {
  const size_t slash = path.rfind('\\');
  // Keeps the last backslash: "a\\b\\c.nv" gives "a\\b\\".
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string EfsItemFileName(int32_t id) {
  return Format("%08d", id);
}

std::optional<int32_t> EfsItemFileId(std::string_view name) {
  // The length is checked first, so the id has at most eight digits, at most 99999999, and fits in
  // int32_t. For example, "00001234" gives 1234.
  if (name.size() != kItemFileNameDigits) return std::nullopt;
  int32_t id = 0;
  for (char digit : name) {
    if (digit < '0' || digit > '9') return std::nullopt;
    id = id * 10 + (digit - '0');
  }
  return id;
}

}  // namespace tandor
