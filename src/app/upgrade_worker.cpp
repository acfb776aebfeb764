#include "app/upgrade_worker.h"

#include "package/save_nv_folder.h"
#include "platform/text_format.h"
#include "service/after_download.h"
#include "service/channel_probe.h"

namespace tandor {

namespace {

constexpr int32_t kProgressStart = 1;
constexpr int32_t kProgressDone = 100;
constexpr char kSaveNvFolder[] = "SaveNV";

}  // namespace

bool VersionAccepted(std::string_view build_version) {
  for (std::string_view accepted : kAcceptedVersions) {
    if (build_version.find(accepted) != std::string_view::npos) return true;
  }
  return false;
}

UpgradeRun ChooseUpgradeRun(std::string_view build_version, std::string_view imei,
                            bool has_saved_backup) {
  // A device that does not answer its firmware (left in download mode by a failed run) is
  // repaired from the backup that run kept.
  if (build_version.empty() && imei.empty() && has_saved_backup) return UpgradeRun::kRepair;
  if (!VersionAccepted(build_version)) return UpgradeRun::kVersionMismatch;
  if (!imei.empty()) return UpgradeRun::kNormal;
  if (has_saved_backup) return UpgradeRun::kRepair;
  return UpgradeRun::kNoImei;
}

int32_t UpgradeWorker::Run() {
  AppState& state = context_.state;
  busy_.store(true);
  backup_saved_.store(false);
  state.UpgradeRunning.store(1);
  const PortRecord record = state.Request();
  // 0 success, 1 and 2 from the checks, else the service's failure (-1).
  int32_t result = -1;
  switch (
      ChooseUpgradeRun(state.DeviceBuildVersion(), state.DeviceImei(), HasSavedBackup(record))) {
    case UpgradeRun::kNormal:
      result = RunNormal(record);
      break;
    case UpgradeRun::kRepair:
      result = RunRepair(record);
      break;
    case UpgradeRun::kVersionMismatch:
      result = RESULT_VERSION_MISMATCH;
      break;
    case UpgradeRun::kNoImei:
      result = RESULT_NO_IMEI;
      break;
  }

  state.UpgradeRunning.store(0);
  AfterDownload(context_.service, state.Request());
  if (result == RESULT_SUCCESS) {
    Report(ReportKind::kProgress, kProgressDone);
  } else if (context_.service.BackupTakenByLastOperation()) {
    // Only a backup this run took is kept: the work folder may still hold the files of an
    // earlier device, which must never reach this device's repair.
    backup_saved_.store(SaveBackupToSaveNV(record));
  }
  // The port is free from here: a close that the result leads to may put the device back itself.
  busy_.store(false);
  Report(ReportKind::kResult, result);
  return result;
}

int32_t UpgradeWorker::RunNormal(const PortRecord& record) {
  std::string summary;
  ProbeChannel(context_.service, record.channel, record.port, summary);
  Report(ReportKind::kProgress, kProgressStart);
  return context_.service.Download(record);
}

int32_t UpgradeWorker::RunRepair(const PortRecord& record) {
  PortRecord repair = record;
  repair.backup_folder = Format("%s\\%s", record.backup_folder.c_str(), kSaveNvFolder);
  repair.mode = static_cast<int32_t>(OperationMode::kRepair);
  repair.BackupFirst = 0;
  std::string summary;
  ProbeChannel(context_.service, repair.channel, repair.port, summary);
  Report(ReportKind::kProgress, kProgressStart);
  return context_.service.Download(repair);
}

void UpgradeWorker::Report(ReportKind kind, int32_t value) {
  ReportRecord report;
  report.kind = kind;
  report.channel = context_.state.Request().channel;
  report.value = value;
  if (ReportSink* sink = context_.state.ReportTarget.load()) sink->Deliver(report);
}

}  // namespace tandor
