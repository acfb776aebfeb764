// What a backup holds by the configuration it is taken against: the NV items of its NV file, the
// EFS items of its item folder, and whether it keeps the Wi-Fi MAC and calibration files. The
// backup writes by these lists and the restore checks a backup against them (against the lists
// its manifest recorded, when it has one).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config/download_service_config.h"
#include "package/backup_manifest.h"

namespace tandor {

// The configuration's lists and choices as a manifest records them.
BackupItemLists ItemListsOf(const DownloadServiceConfig& settings);

// The NV items of the NV file, in file order: RF, then (all items) common, then (with lock data)
// lock. Items the device does not hold are left out of a file, so a file holds a subsequence.
std::vector<int32_t> NvFileIds(const BackupItemLists& lists);

// Whether the backup keeps an NV file, the Wi-Fi MAC, the calibration files.
bool KeepsNvFile(const BackupItemLists& lists);
bool KeepsWifiMac(const BackupItemLists& lists);
bool KeepsWifiCalFiles(const BackupItemLists& lists);

// The EFS path an item file of the backup goes back to: the rfnv folder for numbered ids, the
// recorded path for ids above them. Nothing for an id that is no EFS item of the lists.
std::optional<std::string> EfsItemPathOf(const BackupItemLists& lists, int32_t id);

}  // namespace tandor
