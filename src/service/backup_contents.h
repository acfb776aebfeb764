// A backup as the restore writes it: read whole from its folder and checked before the first byte
// goes to a device, so that what was checked is what is written (the folder may change while the
// device is being flashed; these bytes do not).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "package/backup_manifest.h"
#include "package/device_identity.h"

namespace tandor {

struct EfsItemFile {
  std::string name;      // the local name, EfsItemFileName of the id
  std::string efs_path;  // where it goes back to on the device
  std::vector<uint8_t> bytes;
};

struct BackupContents {
  std::string folder;  // the folder text it was read from
  // The manifest; nothing for a backup of the older layout, accepted after the whole check.
  std::optional<BackupManifest> manifest;
  BackupItemLists lists;         // what the backup was taken against
  DeviceIdentity identity;       // whom it belongs to, as far as it says
  std::vector<uint8_t> nv_file;  // the NV file's records (empty: the backup keeps none)
  std::vector<EfsItemFile> efs_items;
  bool has_wifi_cal_folder = false;
  std::vector<std::vector<uint8_t>> wifi_cal_files;  // files "1".."n" in order
  std::string wifi_mac;  // twelve upper-case hexadecimal digits; empty: the backup keeps none
  std::vector<std::string> warnings;
};

}  // namespace tandor
