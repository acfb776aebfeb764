// The process-wide state of the application: what start-up sets up and the device watcher, the
// upgrade worker and the user interface share. One object, created by the front end and handed to
// each of them.
//
// Sharing rules: the work folder, the configuration path and the start-up error are written by
// PrepareWorkspace before any worker thread starts and only read afterwards. Everything a worker
// writes while others run is either atomic (the run flags, the report target) or guarded by the
// object's lock and read as a copy (the request record, the device texts).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "service/port_record.h"
#include "service/report.h"

namespace tandor {

class AppState {
 public:
  // --- Set at start-up, read-only afterwards ---------------------------------------------------

  std::string WorkFolder;    // where the package is unpacked; ends with the separator
  std::string ConfigPath;    // WorkFolder + "download.xml"
  std::string StartupError;  // why PrepareWorkspace failed (one English line); else empty
  // Where saved backups are kept; empty: the user's state folder (BackupStore::DefaultRoot).
  std::string BackupStoreRoot;
  // The backup a repair is to use, as the user chose it (a folder); empty: the worker chooses.
  // Set before "Update" starts the worker.
  std::string ChosenBackup;
  // Whether the backup of a failed normal run is also copied into the work folder's "SaveNV",
  // where the dialog has always kept it. A run over several devices keeps each backup in the store
  // only: the one "SaveNV" cannot be every device's.
  bool MirrorIntoSaveNv = true;

  // --- Shared while the workers run ------------------------------------------------------------

  // Where the workers' reports go (the dialog or the command line); null: nowhere.
  std::atomic<ReportSink*> ReportTarget{nullptr};
  std::atomic<int32_t> WatcherRunning{0};  // 1 while the device watcher's loop runs
  std::atomic<int32_t> UpgradeRunning{0};  // 1 while the upgrade worker runs

  // The request handed to the download service: a copy of it, and its COM number, which the
  // watcher updates whenever it finds the device.
  PortRecord Request() const;
  void SetRequest(const PortRecord& record);
  void SetRequestPort(int32_t port);

  // The texts the watcher reads from the device: the firmware version shown to the user, the
  // build version the upgrade is checked against, and the IMEI.
  std::string DeviceVersion() const;
  std::string DeviceBuildVersion() const;
  std::string DeviceImei() const;
  void SetDeviceVersions(std::string version, std::string build_version);
  void SetDeviceImei(std::string imei);

 private:
  mutable std::mutex lock_;
  PortRecord request_;
  std::string device_version_;
  std::string device_build_version_;
  std::string device_imei_;
};

}  // namespace tandor
