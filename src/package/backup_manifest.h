// The manifest of a backup folder: what the backup is, written last, so that a backup proves
// itself before anything of it goes to a device. It names the device the data was read from, the
// configuration's item lists it was taken against, the NV items its NV file holds, and every file
// of the backup with its size and SHA-256. A folder whose manifest is missing is a backup of the
// older layout (or made by hand); one whose manifest is damaged is a damaged backup.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "package/device_identity.h"

namespace tandor {

// The manifest's file name in the backup folder.
inline constexpr std::string_view kBackupManifestName = "manifest.json";

struct ManifestFile {
  std::string path;  // relative to the backup folder, "/" between folder and name
  uint64_t size = 0;
  std::string sha256;  // 64 lower-case hexadecimal digits
  bool operator==(const ManifestFile&) const = default;
};

// The configuration's choices and lists a backup was taken against.
struct BackupItemLists {
  int32_t nv_option = 0;
  int32_t save_lock_data = 0;
  int32_t wifi_mac = 0;        // the MAC was saved
  int32_t wifi_cal_files = 0;  // the calibration files were saved
  std::vector<int32_t> rf_nv;
  std::vector<int32_t> common_nv;
  std::vector<int32_t> lock_nv;
  std::vector<int32_t> efs_rf_nv;
  std::vector<std::pair<int32_t, std::string>> efs_paths;  // items with a path of their own
  bool operator==(const BackupItemLists&) const = default;
};

struct BackupManifest {
  static constexpr int kFormatVersion = 1;

  int format_version = kFormatVersion;
  std::string tool_version;
  std::string taken_at;  // UTC, "2026-12-13T07:14:27Z"
  int channel = 0;
  DeviceIdentity device;
  BackupItemLists items;
  std::vector<int32_t> nv_items;  // the ids of the NV file's records, in file order
  std::vector<ManifestFile> files;

  const ManifestFile* FindFile(std::string_view path) const;
};

// The manifest as the file holds it (JSON).
std::string ManifestText(const BackupManifest& manifest);
// A manifest read back. nothing, with the reason in `error`, when the text is not a manifest of a
// format this program knows, or a field is missing or of the wrong kind.
std::optional<BackupManifest> ParseManifest(std::string_view text, std::string& error);

// A time as manifests record it, in UTC: "2026-12-13T07:14:27Z".
std::string UtcTimeText(std::chrono::system_clock::time_point time);

// The program's own version, as manifests record it.
std::string_view ToolVersion();

}  // namespace tandor
