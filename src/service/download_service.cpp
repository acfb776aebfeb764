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
  }
  ReportLog(request.channel, "CDownloadService::Download Leave");
  return result;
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
