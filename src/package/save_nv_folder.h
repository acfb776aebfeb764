// The "SaveNV" folder: a copy of the device data backup of a failed run, kept under the backup
// folder B so that a later run can repair the device from it. Layout (B ends with the separator):
//   B + "SaveNV\wifi_mac", B + "SaveNV\Channel0.nv"   copies of the two backup files
//   B + "SaveNV\ITEM_EFS_RFNV\"                        copies of the files of B + "ITEM_EFS_RFNV"
//   B + "SaveNV\_WIFI_CAL_FILES\"                      the Wi-Fi calibration set of the backup
#pragma once

#include "app/port_record.h"

namespace tandor {

// Whether the saved NV backup, the backup folder + "\SaveNV\Channel0.nv", can be opened for
// reading. A saved "wifi_mac" alone is not a backup.
bool HasSavedBackup(const PortRecord& record);

// Copies the backup of the record's backup folder into its "SaveNV" folder, replacing files saved
// before. A pure copy: whether the backup belongs to this run is the caller's decision. Each step
// stops the copy on failure with a trace line ("CopyDir RFNV fail", "save wifi_mac fail",
// "save Channel0.nv fail", "save _WIFI_CAL_FILES fail"); steps done before stay done.
//   1. the folders "SaveNV\" and "SaveNV\ITEM_EFS_RFNV\" ("already exists" goes on);
//   2. the plain files of "ITEM_EFS_RFNV" (not its sub-folders; a file that fails is skipped);
//   3. "wifi_mac", then "Channel0.nv";
//   4. when the backup holds a "_WIFI_CAL_FILES" folder: the calibration set, which replaces the
//      saved set as a whole, because the restore sends the files as one numbered set and a file
//      left from an earlier run would join it.
// true: every step succeeded.
bool SaveBackupToSaveNV(const PortRecord& record);

}  // namespace tandor
