// UpgradeWorker: what "Update" starts. Checks the device's version against the versions this
// package may upgrade, chooses a normal run or a repair from an earlier backup, runs the download
// service and reports the result; after a failed run it keeps the run's backup in "SaveNV" for a
// later repair.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/app_context.h"

namespace tandor {

// The build versions (the device's ninth version string) this package upgrades.
inline constexpr std::array<std::string_view, 4> kAcceptedVersions = {
    "TELNOVA_RU_RW45PLUSV1.0.0B04",
    "TELNOVA_RU_RW45PLUSV1.0.0B05",
    "TELNOVA_RU_RW45PLUSV1.0.0B07",
    "TELNOVA_RU_RW45PLUSV1.0.0B09",
};

// Whether `build_version` contains one of the accepted versions.
bool VersionAccepted(std::string_view build_version);

enum class UpgradeRun { kNormal, kRepair, kVersionMismatch, kNoImei };

// The run for a device with these texts, when an earlier backup exists (`has_saved_backup`) or
// not.
UpgradeRun ChooseUpgradeRun(std::string_view build_version, std::string_view imei,
                            bool has_saved_backup);

class UpgradeWorker {
 public:
  explicit UpgradeWorker(AppContext context) : context_(context) {}

  // The thread body: the whole upgrade, ending with REPORT_RESULT. Returns the result: 0 success,
  // RESULT_VERSION_MISMATCH, RESULT_NO_IMEI, or the service's failure result.
  int32_t Run();

  // From the start of Run until just before the result is reported. The worker clears the
  // UpgradeRunning flag earlier, before its closing steps (the after-download steps and the
  // "SaveNV" copy), which still use the device's port: whoever would touch the port asks this.
  bool Busy() const { return busy_.load(); }
  // Whether the last run's backup was copied into "SaveNV" in full; false after a successful run,
  // a run without a backup of its own, or a copy that failed (the earlier "SaveNV" then stays).
  bool BackupSaved() const { return backup_saved_.load(); }

 private:
  int32_t RunNormal(const PortRecord& record);
  int32_t RunRepair(const PortRecord& record);
  void Report(ReportKind kind, int32_t value);

  AppContext context_;
  std::atomic<bool> busy_{false};
  std::atomic<bool> backup_saved_{false};
};

}  // namespace tandor
