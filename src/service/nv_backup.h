// The backup taken before images are written: the barcode, the NV items (to the host file
// "Channel0.nv" and, where the layout allows, to the device's own flash), the EFS item files, the
// Wi-Fi calibration files and the Wi-Fi MAC.
#pragma once

#include <cstdint>
#include <string>

#include "service/nv_backup_record.h"
#include "service/port_record.h"

namespace tandor {

class ChannelContext;

// A backup to the device's own flash leaves `record.device_backup` 1: the partition table must
// then go without its override, so that the device keeps its copy.
[[nodiscard]] bool BackupNV(const ChannelContext& context, NvBackupRecord& record);
// true when a non-empty barcode was read.
[[nodiscard]] bool ReadBarcode(const ChannelContext& context, NvBackupRecord& record);
[[nodiscard]] bool BackupNvOnDevice(const ChannelContext& context, bool barcode_found);
[[nodiscard]] bool BackupNvFile(const ChannelContext& context, std::string& nv_file_path,
                                bool barcode_found);

// The device-side Wi-Fi calibration file job: sub-command 5 backs the files up on the device, 6
// restores them there.
inline constexpr uint8_t kWifiCalDeviceBackup = 5;
inline constexpr uint8_t kWifiCalDeviceRestore = 6;
[[nodiscard]] bool DeviceWifiCalFiles(const ChannelContext& context, uint8_t sub_command);

}  // namespace tandor
