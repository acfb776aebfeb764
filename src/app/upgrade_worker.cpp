#include "app/upgrade_worker.h"

#include <filesystem>

#include "config/path_text.h"
#include "package/save_nv_folder.h"
#include "platform/text_format.h"
#include "service/after_download.h"
#include "service/channel_probe.h"
#include "service/device_identity_read.h"

namespace tandor {

namespace {

constexpr int32_t kProgressStart = 1;
constexpr int32_t kProgressDone = 100;

bool HasManifest(const std::string& folder) {
  return DescribeStoredBackup(folder).manifest.has_value();
}

}  // namespace

bool VersionAccepted(std::string_view build_version) {
  for (std::string_view accepted : kAcceptedVersions) {
    if (build_version.find(accepted) != std::string_view::npos) return true;
  }
  return false;
}

UpgradeRun ChooseUpgradeRun(std::string_view build_version, std::string_view imei, bool own_backup,
                            bool any_backup) {
  // A device that does not answer its firmware (left in download mode by a failed run) cannot say
  // who it is: it is repaired from a saved backup, and the service checks the backup's owner
  // against the IMEI once the device runs again.
  if (build_version.empty() && imei.empty()) {
    return any_backup ? UpgradeRun::kRepair : UpgradeRun::kVersionMismatch;
  }
  // An interrupted upgrade of this device is finished from its backup, never replaced by a new
  // backup of what the device holds now (which may be wiped data).
  if (own_backup) {
    return build_version.find(kPackageFirmwareVersion) != std::string_view::npos
               ? UpgradeRun::kRestoreOnly
               : UpgradeRun::kResume;
  }
  if (!VersionAccepted(build_version)) return UpgradeRun::kVersionMismatch;
  return imei.empty() ? UpgradeRun::kNoImei : UpgradeRun::kNormal;
}

UpgradeWorker::Plan UpgradeWorker::ChoosePlan(const PortRecord& record) {
  AppState& state = context_.state;
  CDownloadService& service = context_.service;
  const bool silent = state.DeviceBuildVersion().empty() && state.DeviceImei().empty();
  device_ = DeviceIdentity{};
  if (!silent && InitPort(service.Channel(record.channel), record.port)) {
    device_ = ReadDeviceIdentity(service.Channel(record.channel));
  }
  if (device_.imei.empty()) {
    DeviceIdentity watched;
    watched.imei = state.DeviceImei();
    device_.imei = watched.Known().imei;
  }
  std::vector<BackupCandidate> candidates =
      state.ChosenBackup.empty()
          ? UnrestoredBackups(state, service)
          : std::vector<BackupCandidate>{CandidateOf(state.ChosenBackup, service, record.channel)};
  Plan plan;
  const BackupCandidate* own = nullptr;
  for (const BackupCandidate& candidate : candidates) {
    if (!silent && CompareIdentities(device_, candidate.identity) == IdentityMatch::kSame) {
      own = &candidate;
      break;
    }
  }
  if (!state.ChosenBackup.empty() && !silent && own == nullptr) {
    // The user named a backup for a repair, but this device says who it is, and it is not the
    // backup's: its data never goes to it.
    plan.refusal = Format(
        "The backup in %s is not this device's (%s; the backup is of %s): it is "
        "left as it is, and nothing was written to the device",
        state.ChosenBackup.c_str(), DescribeIdentity(device_).c_str(),
        DescribeIdentity(candidates.front().identity).c_str());
    return plan;
  }
  plan.run = ChooseUpgradeRun(state.DeviceBuildVersion(), device_.imei, own != nullptr,
                              !candidates.empty());
  if (own != nullptr) plan.backup = *own;
  if (plan.run == UpgradeRun::kRepair) plan.backup = candidates.front();
  return plan;
}

int32_t UpgradeWorker::Run() {
  AppState& state = context_.state;
  busy_.store(true);
  SetKeptBackup({});
  context_.service.SetFailureReason({});
  state.UpgradeRunning.store(1);
  const PortRecord record = state.Request();
  const Plan plan = ChoosePlan(record);
  // 0 success, 1 and 2 from the checks, else the service's failure (-1).
  int32_t result = -1;
  if (!plan.refusal.empty()) {
    Log(plan.refusal);
    context_.service.SetFailureReason(plan.refusal);
  }
  switch (plan.refusal.empty() ? plan.run : UpgradeRun::kRefused) {
    case UpgradeRun::kNormal:
      result = RunNormal(record, device_);
      break;
    case UpgradeRun::kRepair:
    case UpgradeRun::kResume:
    case UpgradeRun::kRestoreOnly:
      result = RunFromBackup(record, plan);
      break;
    case UpgradeRun::kVersionMismatch:
      result = RESULT_VERSION_MISMATCH;
      break;
    case UpgradeRun::kNoImei:
      result = RESULT_NO_IMEI;
      break;
    case UpgradeRun::kRefused:
      break;
  }

  state.UpgradeRunning.store(0);
  // The closing steps log what they could not do; the upgrade itself is done either way.
  static_cast<void>(AfterDownload(context_.service.Channel(state.Request().channel)));
  if (result == RESULT_SUCCESS) Report(ReportKind::kProgress, kProgressDone);
  // The port is free from here: a close that the result leads to may put the device back itself.
  busy_.store(false);
  Report(ReportKind::kResult, result);
  return result;
}

int32_t UpgradeWorker::RunNormal(const PortRecord& record, const DeviceIdentity& device) {
  CDownloadService& service = context_.service;
  std::string error;
  const auto entry = StoreOf(context_.state)
                         .NewEntry(IdentityFolderName(device), service.clock().WallTime(), error);
  if (!entry) {
    const std::string reason = "No place to keep the device's backup: " + error;
    Log(reason);
    service.SetFailureReason(reason);
    return -1;
  }
  // The backup is written straight into its lasting folder, so that it is stored where the next
  // run looks before the device is switched to its boot downloader.
  PortRecord normal = record;
  normal.backup_folder = *entry;
  service.config().ITEM_NVFILE_PATH = *entry;
  // The probe leaves the device's mode in the channel's flags, which the flow goes by.
  std::string summary;
  static_cast<void>(ProbeChannel(service.Channel(normal.channel), normal.port, summary));
  Report(ReportKind::kProgress, kProgressStart);
  const int32_t result = service.Download(normal);
  FinishBackup(Plan{UpgradeRun::kNormal, {}, {}}, *entry, result == RESULT_SUCCESS);
  return result;
}

int32_t UpgradeWorker::RunFromBackup(const PortRecord& record, const Plan& plan) {
  Log(Format("Finishing the upgrade from the backup of %s taken %s in %s",
             DescribeIdentity(plan.backup.identity).c_str(),
             plan.backup.taken_at.empty() ? "at an unknown time" : plan.backup.taken_at.c_str(),
             plan.backup.folder.c_str()));
  PortRecord run = record;
  run.backup_folder = plan.backup.folder;
  run.BackupFirst = 0;
  run.mode = static_cast<int32_t>(plan.run == UpgradeRun::kRepair   ? OperationMode::kRepair
                                  : plan.run == UpgradeRun::kResume ? OperationMode::kDownload
                                                                    : OperationMode::kRestoreOnly);
  // The probe leaves the device's mode in the channel's flags, which the flow goes by.
  std::string summary;
  static_cast<void>(ProbeChannel(context_.service.Channel(run.channel), run.port, summary));
  Report(ReportKind::kProgress, kProgressStart);
  const int32_t result = context_.service.Download(run);
  FinishBackup(plan, plan.backup.folder, result == RESULT_SUCCESS);
  return result;
}

void UpgradeWorker::FinishBackup(const Plan& plan, const std::string& folder, bool succeeded) {
  CDownloadService& service = context_.service;
  if (succeeded) {
    std::string error;
    if (!MarkBackupRestored(folder, service.clock().WallTime(), error)) {
      Log(Format("The backup in %s could not be marked restored: %s", folder.c_str(),
                 error.c_str()));
    }
    MarkMirrorRestored(folder);
    return;
  }
  if (plan.run == UpgradeRun::kNormal && !HasManifest(folder)) {
    // The backup never got its manifest, so the device was never switched: it still holds its
    // data, and this half-written folder is nobody's backup.
    std::error_code ignored;
    std::filesystem::remove_all(PathFromText(folder), ignored);
    return;
  }
  SetKeptBackup(folder);
  if (plan.run == UpgradeRun::kNormal && context_.state.MirrorIntoSaveNv) MirrorIntoSaveNv(folder);
}

void UpgradeWorker::MarkMirrorRestored(const std::string& folder) {
  const std::string save_nv = SaveNvFolder(context_.state);
  if (folder == save_nv) return;
  const StoredBackup used = DescribeStoredBackup(folder);
  const StoredBackup mirror = DescribeStoredBackup(save_nv);
  // "SaveNV" holds a copy of the backup just restored: it has served too, and frees the place.
  if (mirror.restored || !SameSealedBackup(used, mirror)) return;
  std::string error;
  if (!MarkBackupRestored(save_nv, context_.service.clock().WallTime(), error)) Log(error);
}

void UpgradeWorker::MirrorIntoSaveNv(const std::string& folder) {
  std::string note;
  if (!MirrorBackupIntoSaveNV(folder, context_.state.WorkFolder,
                              context_.service.clock().WallTime(), note)) {
    Log(note);
  }
}

std::string UpgradeWorker::KeptBackup() const {
  std::lock_guard lock(kept_lock_);
  return kept_backup_;
}

void UpgradeWorker::SetKeptBackup(std::string folder) {
  std::lock_guard lock(kept_lock_);
  kept_backup_ = std::move(folder);
}

void UpgradeWorker::Log(const std::string& text) {
  context_.service.Channel(context_.state.Request().channel).Log(text);
}

void UpgradeWorker::Report(ReportKind kind, int32_t value) {
  ReportRecord report;
  report.kind = kind;
  report.channel = context_.state.Request().channel;
  report.value = value;
  if (ReportSink* sink = context_.state.ReportTarget.load()) sink->Deliver(report);
}

}  // namespace tandor
