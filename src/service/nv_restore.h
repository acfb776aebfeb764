// Writing the saved data back after the new firmware runs: the NV items from the backup file, the
// EFS item files, the Wi-Fi calibration files, the Wi-Fi MAC and the device's Wi-Fi settings.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "service/backup_contents.h"
#include "service/nv_backup_file.h"
#include "service/nv_backup_record.h"

namespace tandor {

class ChannelContext;

// The restore writes a backup that LoadBackup read and checked whole: nothing of it is read from
// the folder again.

// true: restored (the SSID and password steps may have failed; they are logged).
[[nodiscard]] bool RestoreSavedData(const ChannelContext& context, NvBackupRecord& record,
                                    const BackupContents& backup);
[[nodiscard]] bool RestoreNv(const ChannelContext& context, NvBackupRecord& record,
                             const BackupContents& backup);
// Writes the NV items of the backup's NV file, then its EFS item files. false when an item failed
// twice, or an EFS item file could not be written (the others are still written).
[[nodiscard]] bool RestoreNvFile(const ChannelContext& context, const BackupContents& backup);
// true: the item holds the saved value, or the device does not let it be written.
[[nodiscard]] bool RestoreNvRecord(const ChannelContext& context, const NvFileRecord& record);
// Writes one file's bytes to `efs_path`, as the kind the device has or, for a new file, by its
// size. On false `failure` holds the step's text with `file_name` in it.
[[nodiscard]] bool PutEfsItemFile(const ChannelContext& context, std::span<const uint8_t> bytes,
                                  std::string_view efs_path, std::string_view file_name,
                                  std::string& failure);
// Writes the backup's Wi-Fi calibration files "1".."n" back to the device in that order.
[[nodiscard]] bool RestoreWifiCalFiles(const ChannelContext& context, const BackupContents& backup);

}  // namespace tandor
