#include "service/download_service.h"

#include <utility>

namespace tandor {

namespace {
// The flag a hint goes with: the dialog passes such a text to the debugger output only.
constexpr int32_t kHintToDebuggerOnly = 1;
}  // namespace

CDownloadService::CDownloadService(ServiceEnvironment environment)
    : environment_(std::move(environment)),
      config_(std::make_unique<DownloadServiceConfig>()),
      messages_(std::make_unique<CLanguageManager>()),
      channels_(
          std::make_unique<RAREderuZedivavoZozoriz>(environment_.clock, environment_.make_port)) {}

CDownloadService::~CDownloadService() {
  config_.reset();
  messages_.reset();
  channels_.reset();
}

std::mutex& CDownloadService::PortSwitchLock() {
  static std::mutex lock;
  return lock;
}

int32_t CDownloadService::Download(const PortRecord& request) {
  ReportLog(request.channel, "CDownloadService::Download Enter");
  config_->ITEM_MODE = request.mode;
  SetFailureReason({});
  backup_taken_.store(false);
  // Whether the MAC is worth writing back is the finding of this operation's backup, not of an
  // earlier device's.
  wifi_mac_valid_.store(1);
  PortRecord record = request;
  int32_t result = -1;
  if (!RAREderuZedivavoZozoriz::ValidChannel(record.channel)) {
    // Every channel object and flag is indexed by it: a request outside 0..7 is refused.
    SetLastErrorCode(service_error::kGeneral);
  } else {
    // A device that has not answered since the run's first look is watched from that look.
    if (DeviceAnswered(record.channel) || SilenceTripped(record.channel)) {
      WatchForSilence(record.channel);
    }
    switch (static_cast<OperationMode>(request.mode)) {
      case OperationMode::kDownload:
        result = Operation_Download(record);
        break;
      case OperationMode::kRepair:
        result = Operation_Repair(record);
        break;
      case OperationMode::kBackupOnly:
        result = Operation_BackupNV(record);
        break;
      case OperationMode::kRestoreOnly:
        result = Operation_RestoreNV(record);
        break;
      default:
        SetLastErrorCode(service_error::kGeneral);
        break;
    }
    if (result != 0 && SilenceTripped(record.channel)) {
      SetLastErrorCode(service_error::kDeviceSilent);
      result = RESULT_REPLUG;
    }
  }
  ReportLog(request.channel, "CDownloadService::Download Leave");
  return result;
}

void CDownloadService::WatchForSilence(int channel) {
  const uint64_t answers = packet(channel).AnswerCount();
  std::lock_guard guard(silence_lock_);
  silence_watches_.at(static_cast<size_t>(channel)).Start(clock().TickCount(), answers);
}

bool CDownloadService::DeviceAnswered(int channel) {
  const uint64_t answers = packet(channel).AnswerCount();
  std::lock_guard guard(silence_lock_);
  return silence_watches_.at(static_cast<size_t>(channel)).Answered(answers);
}

bool CDownloadService::SilenceTripped(int channel) {
  std::lock_guard guard(silence_lock_);
  return silence_watches_.at(static_cast<size_t>(channel)).tripped();
}

bool CDownloadService::DeviceSilent(int channel) {
  const uint64_t answers = packet(channel).AnswerCount();
  bool tripped_before = false;
  {
    std::lock_guard guard(silence_lock_);
    SilenceWatch& watch = silence_watches_.at(static_cast<size_t>(channel));
    tripped_before = watch.tripped();
    if (!watch.Silent(clock().TickCount(), answers)) return false;
  }
  if (!tripped_before) {
    constexpr char kText[] =
        "The device answers nothing (it may still wait for the rest of an interrupted transfer): "
        "unplug it, plug it in again and run the update again. Its data is kept.";
    ReportLog(channel, kText);
    SetFailureReason(kText);
  }
  return true;
}

void CDownloadService::ReportProgress(int channel, int32_t percent) {
  ReportRecord report;
  report.kind = ReportKind::kProgress;
  report.channel = channel;
  report.value = percent;
  Deliver(report);
}

void CDownloadService::ReportHint(int channel, std::string_view text) {
  const int32_t flag = kHintToDebuggerOnly;
  ReportRecord report;
  report.kind = ReportKind::kHint;
  report.channel = channel;
  report.text = text;
  report.flag = &flag;
  Deliver(report);
}

void CDownloadService::ReportLog(int channel, std::string_view text) {
  ReportRecord report;
  report.kind = ReportKind::kLog;
  report.channel = channel;
  report.text = text;
  Deliver(report);
}

void CDownloadService::ReportDevice(int channel, const PortRecord& record) {
  ReportRecord report;
  report.kind = ReportKind::kDevice;
  report.channel = channel;
  report.port = record;
  Deliver(report);
}

void CDownloadService::Deliver(const ReportRecord& report) {
  if (ReportSink* sink = sink_.load()) sink->Deliver(report);
}

std::string CDownloadService::FailureReason() const {
  std::lock_guard lock(failure_reason_lock_);
  return failure_reason_;
}

void CDownloadService::SetFailureReason(std::string reason) {
  std::lock_guard lock(failure_reason_lock_);
  failure_reason_ = std::move(reason);
}

int32_t CDownloadService::Fail(int32_t code) {
  SetLastErrorCode(code);
  return -1;
}

}  // namespace tandor
