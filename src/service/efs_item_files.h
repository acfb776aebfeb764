// The backup folder's EFS item files and Wi-Fi calibration files, copied from the device, the NV
// result texts of the restore logs, and the removal of a backup folder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tandor {

class ChannelContext;
class CPacket;

// What the device says is at an EFS path. Only the device's own "no such file" makes it absent; a
// stat that got no answer (or could not be sent) proves nothing.
enum class EfsFileKind { kRegular, kItem, kOther, kAbsent, kUnknown };
EfsFileKind StatEfsFile(CPacket& packet, std::string_view efs_path);

// Replaces the "ITEM_EFS_RFNV" folder of `save_folder` with the device's EFS item files, one per
// id of the configuration, named by EfsItemFileName. An item the device does not have leaves no
// file. false when the folder cannot be created, or when a file the device has could not be copied
// (each such file is logged and the others are still copied): flashing would wipe it.
[[nodiscard]] bool BackupEfsItemFiles(const ChannelContext& context,
                                      const std::string& save_folder);
// true: copied, or absent on the device; false: failed (`failure` then holds the step's text, with
// `label` in it, and no partial local file is left).
[[nodiscard]] bool GetEfsFile(const ChannelContext& context, const std::string& local_path,
                              std::string_view efs_path, std::string_view label,
                              std::string& failure);
// Saves the device's Wi-Fi calibration files into `folder` as "1", "2", ... in delivery order.
// On failure the file being written is removed.
[[nodiscard]] bool BackupWifiCalFiles(const ChannelContext& context, const std::string& folder);
// Removes `folder` with everything below it. An empty path or the root of a file system is never
// removed.
void DeleteFolderTree(const std::string& folder);
// The text of an NV status in the restore logs (-1: the read or write got no reply).
std::string_view NvResultText(int16_t status);

}  // namespace tandor
