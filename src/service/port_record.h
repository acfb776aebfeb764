// PortRecord: the request that tells the download service which device to work on and what to do.
// One process-wide record is filled at start-up and by the device watcher; the service receives
// it for one operation and only reads it. A worker that needs other values (a repair run, the
// after-download steps) works on a copy.
#pragma once

#include <cstdint>
#include <string>

namespace tandor {

// The operation a request asks for; its value becomes the configuration's ITEM_MODE.
enum class OperationMode : int32_t {
  kDownload = 0,
  kRepair = 1,
  kBackupOnly = 2,
  kRestoreOnly = 3,
};

struct PortRecord {
  // The folder fields hold this many UTF-16 characters, the terminating zero included.
  static constexpr size_t kFolderCapacity = 260;

  int32_t port = 0;     // COM number of the device's diagnostic port (0 until one is found)
  int32_t channel = 0;  // 0..7: the service's channel objects and flags; the tool uses 0
  int32_t mode = 0;     // OperationMode as a number (any value may be requested)
  // 1: take the device's data backup during this operation; 0: the backup already lies in the
  // backup folder and is restored from there.
  int32_t BackupFirst = 1;
  std::string work_folder;    // where the package was unpacked; ends with the separator
  std::string backup_folder;  // holds (or receives) the device data backup
};

}  // namespace tandor
