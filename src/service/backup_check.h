// The check a backup passes before anything of it is written to a device: read whole, every file
// where the layout and the lists say it is and nothing else beside it, every record and name one
// the backup could have written, and, with a manifest, every file's size and SHA-256 as recorded.
#pragma once

#include <optional>
#include <string>

#include "config/download_service_config.h"
#include "service/backup_contents.h"

namespace tandor {

// Loads and checks the backup of `channel` in `folder` (a folder text). Without a manifest the
// configuration's lists stand in for the recorded ones and the backup carries a warning. nothing:
// `problem` names the file and what is wrong with it ("Channel0.nv: record 101 is item 65535,
// which no item list names").
std::optional<BackupContents> LoadBackup(const std::string& folder, int channel,
                                         const DownloadServiceConfig& settings,
                                         std::string& problem);

// The identity an NV file tells of itself: the IMEI (item 550) and the serial number (item 22),
// where it holds them.
DeviceIdentity IdentityFromNvFile(const std::vector<uint8_t>& nv_file);

}  // namespace tandor
