/*
 * Turns the configuration into the item lists a manifest records, and answers from those lists
 * alone which NV ids form the NV file, which parts a backup keeps and where each EFS item file
 * goes back. ItemListsOf is the only function that reads the configuration; every other function
 * reads only the lists, so a backup checked against its manifest's lists and one checked against
 * the configuration go through the same code.
 */
#include "service/backup_items.h"

#include <algorithm>

#include "service/backup_layout.h"

namespace tandor {

namespace {

void Append(std::vector<int32_t>& ids, const std::vector<int32_t>& more) {
  ids.insert(ids.end(), more.begin(), more.end());
}

bool Contains(const std::vector<int32_t>& ids, int32_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

BackupItemLists ItemListsOf(const DownloadServiceConfig& settings) {
  BackupItemLists lists;
  lists.nv_option = settings.ITEM_NVOPTION;
  lists.save_lock_data = settings.ITEM_SAVELOCKDATA;
  // The Wi-Fi MAC is kept only with NV option 2 and UFI set; the calibration files are kept with
  // any nonzero option and the calibration setting. For example, option 1 with UFI 1 gives
  // wifi_mac 0.
  lists.wifi_mac = settings.ITEM_NVOPTION == 2 && settings.ITEM_UFI != 0 ? 1 : 0;
  lists.wifi_cal_files = settings.ITEM_NVOPTION != 0 && settings.ITEM_UFI_CALFILES != 0 ? 1 : 0;
  lists.rf_nv = settings.ITEM_RFNV;
  lists.common_nv = settings.ITEM_COMMONNV;
  lists.lock_nv = settings.ITEM_LOCKNV;
  lists.efs_rf_nv = settings.ITEM_EFS_RFNV;
  // With NV option 0 no EFS path pairs are taken, so efs_paths stays empty.
  if (settings.ITEM_NVOPTION != 0) {
    for (const EfsItemPath& pair : settings.ITEM_EFS_RFNV_OVER6W) {
      lists.efs_paths.emplace_back(pair.item, pair.path);
    }
  }
  return lists;
}

std::vector<int32_t> NvFileIds(const BackupItemLists& lists) {
  std::vector<int32_t> ids = lists.rf_nv;
  // Option 1 gives the RF items alone. Option 2 appends the common items, then the lock items when
  // lock data is saved. The check of an NV file requires its records in this order.
  if (lists.nv_option == 2) {
    Append(ids, lists.common_nv);
    if (lists.save_lock_data != 0) Append(ids, lists.lock_nv);
  }
  return ids;
}

bool KeepsNvFile(const BackupItemLists& lists) {
  return lists.nv_option == 1 || lists.nv_option == 2;
}

bool KeepsWifiMac(const BackupItemLists& lists) {
  return lists.wifi_mac != 0;
}

bool KeepsWifiCalFiles(const BackupItemLists& lists) {
  return lists.wifi_cal_files != 0;
}

std::optional<std::string> EfsItemPathOf(const BackupItemLists& lists, int32_t id) {
  const auto pair = std::find_if(lists.efs_paths.begin(), lists.efs_paths.end(),
                                 [id](const auto& entry) { return entry.first == id; });
  // An id counts when either list names it; negative ids are refused.
  const bool listed = Contains(lists.efs_rf_nv, id) || pair != lists.efs_paths.end();
  if (!listed || id < 0) return std::nullopt;
  // Numbered ids go back to their rfnv file whichever list named them; only ids above the
  // numbered range use the path they are paired with.
  if (id <= backup_layout::kLastRfnvItem) {
    return std::string(backup_layout::kRfnvEfsFolder) + EfsItemFileName(id);
  }
  // An id above 59999 that only efs_rf_nv names has no path, so it gives nothing. Id 1234 gives
  // "nv/item_files/rfnv/00001234".
  if (pair == lists.efs_paths.end()) return std::nullopt;
  return pair->second;
}

}  // namespace tandor
