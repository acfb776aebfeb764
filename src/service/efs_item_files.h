// The backup folder's EFS item files and Wi-Fi calibration files, copied from the device, the NV
// result texts of the restore logs, and the removal of a backup folder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tandor {

class CDownloadService;

// 0 only when the folder cannot be created; single files that fail are left out.
int BackupEfsItemFiles(CDownloadService& service, int channel, const std::string& save_folder);
// 1: copied, or absent on the device; 0: failed (`failure` then holds the step's text).
int GetEfsFile(CDownloadService& service, int channel, const std::string& local_path,
               std::string_view efs_path, std::string_view label, std::string& failure);
int BackupWifiCalFiles(CDownloadService& service, const std::string& folder, int channel);
// Removes `folder` with everything below it.
void DeleteFolderTree(const std::string& folder);
std::string_view NvResultText(int16_t status);

}  // namespace tandor
