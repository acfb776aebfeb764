/*
 * Carries one device through a multi-device run. The constructor builds a private download
 * service, AppState and UpgradeWorker bound to the device's port on channel 0. Identify loads the
 * configuration, opens the port and reads the IMEI and versions, and UseBackup points a silent
 * device at a backup. Upgrade either passes over an up-to-date device or runs the worker and turns
 * the service's results into a DeviceOutcome. Reports arrive through Deliver, which folds them
 * into a snapshot guarded by snapshot_lock_ and forwards them to the listener on the reporting
 * thread.
 */
#include "app/device_run.h"

#include <cstring>

#include "app/backup_candidates.h"
#include "device/diag_commands.h"
#include "device/nv_items.h"
#include "package/device_identity.h"
#include "platform/code_page.h"
#include "platform/text_format.h"
#include "service/channel_probe.h"

namespace tandor {

namespace {

// The device works on its own service's first channel (see the header).
constexpr int kChannel = 0;
// The version string the dialog shows.
constexpr size_t kShownVersionSlot = 0;

// Builds an identity from the IMEI alone; an empty IMEI gives the text the snapshot starts with.
std::string IdentityText(const std::string& imei) {
  DeviceIdentity identity;
  identity.imei = imei;
  return DescribeIdentity(identity.Known());
}

}  // namespace

DeviceRun::DeviceRun(const FleetEnvironment& environment, PortClaims& claims, int slot,
                     int32_t port, DeviceListener& listener)
    : environment_(environment),
      ports_(environment.ports, claims, slot),
      listener_(listener),
      started_ms_(environment.clock.TickCount()) {
  snapshot_.slot = slot;
  snapshot_.port = port;
  // Uses the text for an empty IMEI until Identify or UseBackup learns more.
  snapshot_.identity = IdentityText({});
  service_ = std::make_unique<CDownloadService>(ServiceEnvironment{
      environment_.clock, ports_, environment_.make_port, environment_.package_manifest});
  state_.WorkFolder = environment_.work_folder;
  state_.ConfigPath = environment_.config_path;
  state_.BackupStoreRoot = environment_.backup_store_root;
  // Off here: each device keeps its backup only in the store, since one work folder's SaveNV
  // cannot serve every device.
  state_.MirrorIntoSaveNv = false;
  // Reports of the state go to this object's Deliver, which ties each one to this device's
  // snapshot.
  state_.ReportTarget = this;
  PortRecord request;
  request.port = port;
  request.channel = kChannel;
  request.mode = static_cast<int32_t>(OperationMode::kDownload);
  request.BackupFirst = 1;
  request.work_folder = state_.WorkFolder;
  request.backup_folder = state_.WorkFolder;
  state_.SetRequest(request);
  worker_ = std::make_unique<UpgradeWorker>(AppContext{*service_, state_, environment_.launcher});
}

DeviceRun::~DeviceRun() {
  // The worker reports through this object: it goes first.
  worker_.reset();
  // The service goes second, because the worker's AppContext holds a reference to it.
  service_.reset();
}

bool DeviceRun::Identify() {
  Announce("identify");
  // A first look through the device's view, while it is on the bus: the claims learn which kind
  // of port its number is.
  std::vector<PortInfo> present;
  static_cast<void>(ports_.Enumerate(present));
  CDownloadService& service = *service_;
  // A rejected configuration ends Identify with false and leaves setup_error_ for Upgrade to
  // report; the IMEI and versions stay empty, so the device also counts as silent.
  if (service.config().Load(state_.ConfigPath) == 0) {
    setup_error_ = Format("the configuration %s is rejected: %s", state_.ConfigPath.c_str(),
                          service.config().LoadError().c_str());
    return false;
  }
  if (environment_.design_waits) service.config().ITEM_DESIGN_WAITS = 1;
  service.config().report_window = static_cast<ReportSink*>(this);
  service.SetReportSink(this);
  if (!environment_.message_file.empty()) {
    static_cast<void>(service.messages().SetMessageFile(environment_.message_file));
  }
  const ChannelContext channel = service.Channel(kChannel);
  // A port that cannot be opened is not a setup error: the versions are cleared and true is
  // returned, so the device goes through the backup choice as a silent one.
  if (!InitPort(channel, state_.Request().port)) {
    state_.SetDeviceVersions("", "");
    return true;
  }
  // The array is zero-filled and strnlen stops at its size, so the text never runs past it even if
  // every byte is filled.
  std::array<char, kImeiDigits + 1> imei{};
  ReadImei(channel.packet(), imei);
  state_.SetDeviceImei(
      AnsiToUtf8(std::string_view(imei.data(), strnlen(imei.data(), imei.size()))));
  VersionBlock block{};
  // Only a result of 1 counts as read; anything else clears both versions.
  if (ReadSoftwareVersions(channel.packet(), block) == 1) {
    state_.SetDeviceVersions(VersionSlotText(block, kShownVersionSlot),
                             VersionSlotText(block, diag::kBuildVersionSlot));
  } else {
    state_.SetDeviceVersions("", "");
  }
  // The snapshot is written under its lock because other threads read it through Snapshot.
  std::lock_guard guard(snapshot_lock_);
  snapshot_.imei = state_.DeviceImei();
  snapshot_.identity = IdentityText(snapshot_.imei);
  return true;
}

void DeviceRun::UseBackup(const std::string& folder) {
  // The folder is set even without a manifest; the identity then stays as Identify left it.
  state_.ChosenBackup = folder;
  const StoredBackup stored = DescribeStoredBackup(folder);
  if (!stored.manifest) return;
  // Outcome falls back to this IMEI while the device itself reports none.
  backup_imei_ = stored.manifest->device.Known().imei;
  std::lock_guard guard(snapshot_lock_);
  snapshot_.imei = backup_imei_;
  snapshot_.identity = IdentityText(backup_imei_);
}

bool DeviceRun::Silent() const {
  // Silent needs both texts empty; a device that reports either one is not silent.
  return state_.DeviceBuildVersion().empty() && state_.DeviceImei().empty();
}

DeviceOutcome DeviceRun::Upgrade() {
  if (!setup_error_.empty()) return Skip(-1, setup_error_);
  // A device already up to date is reported done with RESULT_SUCCESS, and the worker never starts.
  if (UpToDate()) return Skip(RESULT_SUCCESS, {}, true);
  Announce("upgrade");
  const int32_t result = worker_->Run();
  DeviceOutcome outcome = Outcome();
  outcome.result = result;
  outcome.last_error_code = service_->LastErrorCode();
  if (result != RESULT_SUCCESS) outcome.reason = service_->FailureReason();
  if (result == RESULT_SUCCESS) outcome.new_firmware = service_->VersionText(kChannel);
  outcome.backup_kept = worker_->BackupSaved();
  // The folder reported is the kept backup, else the backup chosen for a repair, else a store
  // folder when the configured NV path differs from the work folder, else none.
  if (outcome.backup_kept) {
    outcome.backup_folder = worker_->KeptBackup();
  } else if (!state_.ChosenBackup.empty()) {
    outcome.backup_folder = state_.ChosenBackup;
  } else if (service_->config().ITEM_NVFILE_PATH != state_.WorkFolder) {
    // A normal run's backup goes into its own folder of the store.
    outcome.backup_folder = service_->config().ITEM_NVFILE_PATH;
  }
  Announce(result == RESULT_SUCCESS ? "done" : "failed");
  return outcome;
}

bool DeviceRun::UpToDate() {
  // The build version must contain the package's firmware version; otherwise the device is
  // upgraded.
  if (state_.DeviceBuildVersion().find(kPackageFirmwareVersion) == std::string::npos) return false;
  DeviceIdentity device;
  device.imei = state_.DeviceImei();
  device = device.Known();
  // Without an identity no backup can be ruled out: the worker decides.
  if (device.Empty()) return false;
  for (const BackupCandidate& candidate : UnrestoredBackups(state_, *service_)) {
    // Any unrestored backup that does not clearly belong to another device leaves the decision to
    // the worker, which may restore it.
    if (CompareIdentities(device, candidate.identity) != IdentityMatch::kDifferent) return false;
  }
  return true;
}

DeviceOutcome DeviceRun::Skip(int32_t result, std::string reason, bool already_done) {
  DeviceOutcome outcome = Outcome();
  outcome.result = result;
  outcome.reason = std::move(reason);
  outcome.already_done = already_done;
  // An up-to-date device's new firmware is the version it already shows.
  if (already_done) outcome.new_firmware = state_.DeviceVersion();
  Announce(already_done ? "done" : "skipped");
  return outcome;
}

DeviceOutcome DeviceRun::Outcome() const {
  DeviceOutcome outcome;
  outcome.slot = snapshot_.slot;
  outcome.port = state_.Request().port;
  // The device's own IMEI comes first; the backup's is used only while the device reports none.
  outcome.imei = state_.DeviceImei().empty() ? backup_imei_ : state_.DeviceImei();
  outcome.identity = IdentityText(outcome.imei);
  outcome.old_firmware = state_.DeviceVersion();
  outcome.duration_ms = ElapsedMs(started_ms_, environment_.clock.TickCount());
  return outcome;
}

DeviceSnapshot DeviceRun::Snapshot() const {
  std::lock_guard guard(snapshot_lock_);
  return snapshot_;
}

void DeviceRun::Announce(std::string phase) {
  ReportRecord report;
  report.kind = ReportKind::kHint;
  report.text = phase;
  DeviceSnapshot now;
  {
    std::lock_guard guard(snapshot_lock_);
    snapshot_.phase = std::move(phase);
    now = snapshot_;
  }
  // The listener is called after the lock is released, so a listener that calls Snapshot does not
  // deadlock on snapshot_lock_.
  listener_.OnReport(now, report);
}

void DeviceRun::Deliver(const ReportRecord& report) {
  DeviceSnapshot now;
  {
    std::lock_guard guard(snapshot_lock_);
    // Only progress, non-empty hints and device reports carrying a port change the snapshot; every
    // report is still forwarded.
    switch (report.kind) {
      case ReportKind::kProgress:
        snapshot_.percent = report.value;
        break;
      case ReportKind::kHint:
        if (!report.text.empty()) snapshot_.phase = report.text;
        break;
      case ReportKind::kDevice:
        if (report.port) snapshot_.port = report.port->port;
        break;
      default:
        break;
    }
    now = snapshot_;
  }
  listener_.OnReport(now, report);
}

}  // namespace tandor
