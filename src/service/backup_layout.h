// The backup folder as the backup writes it and the restore reads it: the NV backup file, the
// Wi-Fi MAC file and two sub-folders, one of EFS item files and one of Wi-Fi calibration files.
// Paths are texts formed the Windows way (folder texts end with "\"); PathFromText turns them into
// file-system paths.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tandor {

namespace backup_layout {
// The Wi-Fi MAC: twelve hexadecimal characters and a terminating 0, next to the NV backup file.
inline constexpr std::string_view kWifiMacFile = "wifi_mac";
// What the device reports as its Wi-Fi MAC when it has none.
inline constexpr std::string_view kNoWifiMac = "000000000000";
// Sub-folders appended to the NV folder.
inline constexpr std::string_view kEfsItemFolder = "\\ITEM_EFS_RFNV\\";
inline constexpr std::string_view kWifiCalFolder = "\\_WIFI_CAL_FILES\\";
// A file the device side keeps among the EFS item files; it is no item and never restored as one.
inline constexpr std::string_view kEfsMacBackFile = "EFS_MAC_Back_File";
// Where the device keeps the EFS item of a numbered id: this folder and the id's eight digits.
inline constexpr std::string_view kRfnvEfsFolder = "nv/item_files/rfnv/";
// Ids above this one have no rfnv file of their own; the configuration pairs them with a path.
inline constexpr int32_t kLastRfnvItem = 59999;
}  // namespace backup_layout

// The name of a channel's NV backup file, "Channel%d.nv": "Channel0.nv" for channel 0.
std::string NvBackupFileName(int channel);
// The entries a channel's backup consists of in its folder, by name: the NV backup file, the
// Wi-Fi MAC file, the sub-folders of EFS item files and Wi-Fi calibration files, and the manifest.
std::vector<std::string> BackupEntryNames(int channel);
// A sub-folder of the layout by its name alone, without the separators around it
// ("ITEM_EFS_RFNV" for kEfsItemFolder).
std::string LayoutFolderName(std::string_view folder_text);
// The path up to and including its last "\" (empty when it has none).
std::string FolderOfPath(const std::string& path);
// The local name of an EFS item file: the id as eight decimal digits ("%08d").
std::string EfsItemFileName(int32_t id);
// The id an EFS item file's name stands for: exactly eight decimal digits; nothing for any other
// name.
std::optional<int32_t> EfsItemFileId(std::string_view name);

}  // namespace tandor
