// UpgradeWorker: what "Update" starts. Checks the device's version against the versions this
// package may upgrade, chooses a normal run or a repair from an earlier backup, runs the download
// service and reports the result; after a failed run it keeps the run's backup in "SaveNV" for a
// later repair.
#pragma once

#include <array>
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

 private:
  int32_t RunNormal(const PortRecord& record);
  int32_t RunRepair(const PortRecord& record);
  void Report(ReportKind kind, int32_t value);

  AppContext context_;
};

}  // namespace tandor
