/*
 * Builds the service's owned parts from its environment and runs one operation per request.
 * Download checks the channel, and RunOperation picks the flow by mode. Each flow then works
 * through a ChannelContext that Channel assembles on every call from the shared configuration,
 * messages, modes and outcome, plus that channel's packet and state. A failed operation on a
 * device that went silent is turned into RESULT_REPLUG.
 */
#include "service/download_service.h"

#include <utility>

namespace tandor {

CDownloadService::CDownloadService(ServiceEnvironment environment)
    : environment_(std::move(environment)),
      config_(std::make_unique<DownloadServiceConfig>()),
      messages_(std::make_unique<CLanguageManager>()),
      channels_(
          std::make_unique<RAREderuZedivavoZozoriz>(environment_.clock, environment_.make_port)) {}

// Releases the owned parts in a fixed order (configuration, messages, then the channel service)
// rather than in reverse declaration order.
CDownloadService::~CDownloadService() {
  config_.reset();
  messages_.reset();
  channels_.reset();
}

std::mutex& CDownloadService::PortSwitchLock() {
  // A function-local static: one mutex shared by every service instance in the process, created on
  // first use.
  static std::mutex lock;
  return lock;
}

ChannelContext CDownloadService::Channel(int channel) {
  // channel_states_.at throws std::out_of_range for a channel outside the array, which is why
  // Download checks ValidChannel before any flow calls this.
  return ChannelContext(ChannelParts{
      .channel = channel,
      .packet = channels_->packet(channel),
      .clock = environment_.clock,
      .ports = environment_.ports,
      .config = *config_,
      .package_manifest = environment_.package_manifest,
      .reporter = ChannelReporter(sink_, *messages_, channel),
      .modes = modes_,
      .state = channel_states_.at(static_cast<size_t>(channel)),
      .outcome = outcome_,
  });
}

const ChannelState& CDownloadService::StateOf(int channel) const {
  return channel_states_.at(static_cast<size_t>(channel));
}

int32_t CDownloadService::Download(const PortRecord& request) {
  const ChannelReporter reporter(sink_, *messages_, request.channel);
  reporter.Log("CDownloadService::Download Enter");
  config_->ITEM_MODE = request.mode;
  // Cleared before the channel check, so the error code and failure reason read afterwards belong
  // to this request alone.
  outcome_.Clear();
  // The flows work on this copy; the caller's request keeps its original port number.
  PortRecord record = request;
  int32_t result = -1;
  if (!RAREderuZedivavoZozoriz::ValidChannel(record.channel)) {
    // Every channel object and flag is indexed by it: a request outside 0..7 is refused.
    outcome_.SetLastErrorCode(service_error::kGeneral);
  } else {
    result = RunOperation(record);
  }
  reporter.Log("CDownloadService::Download Leave");
  return result;
}

int32_t CDownloadService::RunOperation(PortRecord& record) {
  ChannelContext context = Channel(record.channel);
  // Whether the MAC is worth writing back is the finding of this operation's backup, not of an
  // earlier one's.
  context.state().wifi_mac_valid = 1;
  // A device that has not answered since the run's first look is watched from that look.
  if (context.DeviceAnswered() || context.SilenceTripped()) context.WatchForSilence();
  int32_t result = -1;
  switch (static_cast<OperationMode>(record.mode)) {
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
    // An unknown mode leaves result at -1 with the general error code.
    default:
      outcome_.SetLastErrorCode(service_error::kGeneral);
      break;
  }
  // Only a failed result is replaced. Success stays 0 even after silence tripped, while a failure
  // on a silent device loses its own error code to kDeviceSilent.
  if (result != 0 && context.SilenceTripped()) {
    outcome_.SetLastErrorCode(service_error::kDeviceSilent);
    result = RESULT_REPLUG;
  }
  return result;
}

int32_t CDownloadService::Fail(int32_t code) {
  outcome_.SetLastErrorCode(code);
  return -1;
}

}  // namespace tandor
