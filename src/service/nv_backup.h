// The backup taken before images are written: the barcode, the NV items (to the host file
// "Channel0.nv" and, where the layout allows, to the device's own flash), the EFS item files, the
// Wi-Fi calibration files and the Wi-Fi MAC.
#pragma once

#include <cstdint>
#include <string>

#include "service/nv_backup_record.h"
#include "service/port_record.h"

namespace tandor {

class CDownloadService;

bool BackupNV(CDownloadService& service, const PortRecord& request, NvBackupRecord& record);
// true when a non-empty barcode was read.
bool ReadBarcode(CDownloadService& service, NvBackupRecord& record, int channel);
bool BackupNvOnDevice(CDownloadService& service, bool barcode_found, int channel);
bool BackupNvFile(CDownloadService& service, std::string& nv_file_path, int channel,
                  bool barcode_found);

// The device-side Wi-Fi calibration file job: sub-command 5 backs the files up on the device, 6
// restores them there.
inline constexpr uint8_t kWifiCalDeviceBackup = 5;
inline constexpr uint8_t kWifiCalDeviceRestore = 6;
bool DeviceWifiCalFiles(CDownloadService& service, int channel, uint8_t sub_command);

}  // namespace tandor
