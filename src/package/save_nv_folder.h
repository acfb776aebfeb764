// The "SaveNV" folder: a copy of the device data backup of a failed run, kept under the backup
// folder B so that a later run can repair the device from it. Layout (B ends with the separator):
//   B + "SaveNV\wifi_mac", B + "SaveNV\Channel0.nv"   copies of the two backup files
//   B + "SaveNV\ITEM_EFS_RFNV\"                        copies of the files of B + "ITEM_EFS_RFNV"
//   B + "SaveNV\_WIFI_CAL_FILES\"                      the Wi-Fi calibration set of the backup
// While a copy is made: B + "SaveNV.new\" (the new copy), B + "SaveNV.old\" (the earlier one).
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace tandor {

// The folder's name under the work folder.
inline constexpr std::string_view kSaveNvFolderName = "SaveNV";

// Whether the saved NV backup, `backup_folder` (ending with the separator) + "\SaveNV\Channel0.nv",
// can be opened for reading. A saved "wifi_mac" alone is not a backup.
bool HasSavedBackup(const std::string& backup_folder);

// Copies the backup in `backup_folder` (ending with the separator) into its "SaveNV" folder,
// replacing what was saved before as a whole: files of an earlier device that this backup lacks
// must never reach a later repair. A pure copy: whether the backup belongs to this run is the
// caller's decision. The copy is made into a fresh "SaveNV.new" beside it; a step that fails stops
// it with a trace line ("CopyDir RFNV fail", "save wifi_mac fail", "save Channel0.nv fail", "save
// _WIFI_CAL_FILES fail"), removes "SaveNV.new" and leaves the earlier "SaveNV" as it was.
//   1. the folders "SaveNV.new\" and "SaveNV.new\ITEM_EFS_RFNV\";
//   2. the plain files of "ITEM_EFS_RFNV" (not its sub-folders);
//   3. "wifi_mac" when the backup has one (configurations that keep no Wi-Fi MAC write none),
//      then "Channel0.nv";
//   4. the calibration set, when the backup holds a "_WIFI_CAL_FILES" folder;
//   5. "SaveNV.new" takes the place of "SaveNV" ("replace SaveNV fail" when it cannot; the
//      earlier copy then stays).
// true: the whole backup is in "SaveNV".
bool SaveBackupToSaveNV(const std::string& backup_folder);
// The same copy from the folder `backup` (ending with the separator) into `work_folder` +
// "SaveNV"; the backup's manifest goes with it, last.
bool CopyBackupToSaveNV(const std::string& backup, const std::string& work_folder);

// Keeps a copy of the store's backup `backup` (a folder text) in `work_folder` + "SaveNV", where
// the dialog has always kept the backup of a failed run, when that place is free: an unrestored
// "SaveNV" (perhaps another device's) is never replaced; a restored one is first archived beside
// it as "SaveNV-restored-<time>". false: no copy was made, and `note` says why and where the
// backup is.
bool MirrorBackupIntoSaveNV(const std::string& backup, const std::string& work_folder,
                            std::chrono::system_clock::time_point when, std::string& note);

}  // namespace tandor
