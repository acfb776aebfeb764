// Writing the saved data back after the new firmware runs: the NV items from the backup file, the
// EFS item files, the Wi-Fi calibration files, the Wi-Fi MAC and the device's Wi-Fi settings.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "service/nv_backup_record.h"

namespace tandor {

class CDownloadService;

// One 136-byte record of the NV backup file.
namespace nv_file {
inline constexpr size_t kRecordSize = 136;
inline constexpr size_t kIdOffset = 0;
inline constexpr size_t kDataOffset = 4;
inline constexpr size_t kStatusOffset = 132;
}  // namespace nv_file
using NvFileRecord = std::array<uint8_t, nv_file::kRecordSize>;

bool RestoreSavedData(CDownloadService& service, int channel, NvBackupRecord& record);
bool RestoreNv(CDownloadService& service, int channel, NvBackupRecord& record);
bool RestoreNvFile(CDownloadService& service, int channel, const std::string& nv_file_path);
bool RestoreNvRecord(CDownloadService& service, int channel, const NvFileRecord& record);
bool PutEfsItemFile(CDownloadService& service, int channel, const std::string& local_path,
                    std::string_view efs_path, std::string_view file_name);

}  // namespace tandor
