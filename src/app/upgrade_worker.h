// UpgradeWorker: what "Update" starts. Reads who the device is, chooses the run (a normal upgrade
// with a fresh backup, or the end of an interrupted upgrade from the unrestored backup of this
// device), runs the download service and reports the result. A normal run's backup goes into a
// folder of its own in the store of saved backups, sealed and checked before anything is flashed;
// a backup is marked restored once its data is back on the device, and kept otherwise.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "app/app_context.h"
#include "app/backup_candidates.h"

namespace tandor {

// The build versions (the device's ninth version string) this package upgrades.
inline constexpr std::array<std::string_view, 4> kAcceptedVersions = {
    "TELNOVA_RU_RW45PLUSV1.0.0B04",
    "TELNOVA_RU_RW45PLUSV1.0.0B05",
    "TELNOVA_RU_RW45PLUSV1.0.0B07",
    "TELNOVA_RU_RW45PLUSV1.0.0B09",
};
// The build version of the package's own firmware.
inline constexpr std::string_view kPackageFirmwareVersion = "TELNOVA_RU_RW45PLUSV1.0.0B06";

// Whether `build_version` contains one of the accepted versions.
bool VersionAccepted(std::string_view build_version);

enum class UpgradeRun {
  kNormal,           // backup, images, restore
  kRepair,           // a device out of its firmware: images, then the restore from a saved backup
  kResume,           // this device's saved backup: images, then the restore from it
  kRestoreOnly,      // this device runs the new firmware already: the restore from its backup
  kVersionMismatch,  // result 1
  kNoImei,           // result 2
  kRefused,          // the backup the user named is not this device's: a failure, nothing written
};

// The run for a device with these texts. `own_backup`: an unrestored backup of this device's
// identity exists; `any_backup`: any unrestored backup exists (only a device that cannot say who
// it is may be repaired from one that is not known to be its own).
UpgradeRun ChooseUpgradeRun(std::string_view build_version, std::string_view imei, bool own_backup,
                            bool any_backup);

class UpgradeWorker {
 public:
  explicit UpgradeWorker(AppContext context) : context_(context) {}

  // The thread body: the whole upgrade, ending with REPORT_RESULT. Returns the result: 0 success,
  // RESULT_VERSION_MISMATCH, RESULT_NO_IMEI, or the service's failure result.
  int32_t Run();

  // From the start of Run until just before the result is reported. The worker clears the
  // UpgradeRunning flag earlier, before its closing steps (the after-download steps and the
  // backup's bookkeeping), which still use the device's port: whoever would touch the port asks
  // this.
  bool Busy() const { return busy_.load(); }
  // The folder of the unrestored backup that holds the device's data after a failed run; empty
  // after a successful run or a run that changed nothing on the device.
  std::string KeptBackup() const;
  bool BackupSaved() const { return !KeptBackup().empty(); }

 private:
  struct Plan {
    UpgradeRun run = UpgradeRun::kVersionMismatch;
    BackupCandidate backup;  // the backup the run restores from (not for a normal run)
    std::string refusal;     // why the run does not start at all; empty: it starts
  };
  Plan ChoosePlan(const PortRecord& record);
  int32_t RunNormal(const PortRecord& record, const DeviceIdentity& device);
  int32_t RunFromBackup(const PortRecord& record, const Plan& plan);
  void FinishBackup(const Plan& plan, const std::string& folder, bool succeeded);
  void MirrorIntoSaveNv(const std::string& folder);
  void MarkMirrorRestored(const std::string& folder);
  void SetKeptBackup(std::string folder);
  void Log(const std::string& text);
  void Report(ReportKind kind, int32_t value);

  AppContext context_;
  std::atomic<bool> busy_{false};
  mutable std::mutex kept_lock_;
  std::string kept_backup_;
  DeviceIdentity device_;  // as read at the start of the run
};

}  // namespace tandor
