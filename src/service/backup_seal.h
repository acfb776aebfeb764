// Sealing a backup: its manifest, written last and as a whole, names the device it was read from,
// the lists it was taken against and every file with its size and SHA-256. A backup without it is
// one whose writing did not end.
#pragma once

#include <chrono>
#include <string>

#include "config/download_service_config.h"
#include "package/device_identity.h"

namespace tandor {

// Writes the manifest of the backup of `channel` in `folder` (a folder text) from the files there
// now. false: a file could not be read, or the manifest could not be written (`error` says
// which); any earlier manifest is then untouched.
bool SealBackup(const std::string& folder, int channel, const DownloadServiceConfig& settings,
                const DeviceIdentity& device, std::chrono::system_clock::time_point taken_at,
                std::string& error);

}  // namespace tandor
