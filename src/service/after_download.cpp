#include "service/after_download.h"

#include <array>

#include "device/channel_command_table.h"
#include "device/diag_commands.h"
#include "device/vendor_commands.h"
#include "link/port_discovery.h"
#include "platform/text_format.h"
#include "service/channel_probe.h"
#include "service/download_service.h"

namespace tandor {

namespace {

// The device leaves the programmer and boots its new firmware before its port is looked for, then
// gets up to 101 more looks half a second apart: about 75 s in all.
constexpr uint32_t kResetBootMs = 25000;
constexpr int kPortSearchRetries = 101;
constexpr uint32_t kPortSearchPauseMs = 500;
constexpr uint32_t kPortSettleMs = 1000;
constexpr int kInitPortAttempts = 3;

// Each closing step is tried three times, a second apart.
constexpr int kStepAttempts = 3;
constexpr uint32_t kStepRetryPauseMs = 1000;
// The reset takes its time whatever its answer.
constexpr uint32_t kResetPauseMs = 5000;

bool FindPortAgain(CDownloadService& service, PortRecord& record) {
  for (int look = 0; look <= kPortSearchRetries; ++look) {
    if (look > 0) service.clock().Pause(kPortSearchPauseMs);
    if (FindDiagPort(service.ports(), record.port)) return true;
  }
  return false;
}

}  // namespace

int ResetMobileSDP(CDownloadService& service, PortRecord& record) {
  const int channel = record.channel;
  RunChannelCommand(service.packet(channel), channel_command::kStreamingReset);
  service.clock().Pause(kResetBootMs);
  if (!FindPortAgain(service, record)) return 0;
  service.clock().Pause(kPortSettleMs);
  for (int attempt = 0; attempt < kInitPortAttempts; ++attempt) {
    if (InitPort(service, channel, record.port)) break;
  }
  std::array<uint8_t, diag::kVersionRecordSize> versions{};
  // The first number of these lines has always been 0.
  if (ReadSoftwareVersions(service.packet(channel), versions) == 1) {
    service.ReportLog(channel, Format("ResetMobileSDP %d InitPort:Com%d success", 0, record.port));
    return 1;
  }
  service.ReportLog(channel, Format("ResetMobileSDP %d InitPort:Com%d fail", 0, record.port));
  RunChannelCommand(service.packet(channel), channel_command::kDiagStatusPing);
  return 0;
}

int AfterDownload(CDownloadService& service, PortRecord record) {
  const int channel = record.channel;
  if (!RAREderuZedivavoZozoriz::ValidChannel(channel)) return 1;
  CPacket& packet = service.packet(channel);
  service.ReportLog(channel, "Enter AfterDownload:FuncEnableDLMode Function");
  for (int attempt = 1;; ++attempt) {
    if (SetSpecialDlMode(packet) == 1) {
      service.ReportLog(channel, Format("AfterDownload: %d FuncEnableDLMode:success", attempt));
      break;
    }
    service.ReportLog(channel, Format("AfterDownload: %d FuncEnableDLMode:%s", attempt,
                                      packet.LastError().c_str()));
    service.clock().Pause(kStepRetryPauseMs);
    if (attempt == kStepAttempts) return 1;
  }
  for (int attempt = 1; AutoRun(packet) != 1; ++attempt) {
    service.clock().Pause(kStepRetryPauseMs);
    if (attempt == kStepAttempts) return 1;
  }
  service.ReportLog(channel, "Enter AfterDownload:ResetMobileDMP Function");
  for (int attempt = 1;; ++attempt) {
    if (ResetMobileDMP(service, record) == 0) {
      service.ReportLog(channel, Format("AfterDownload: %d ResetMobileDMP:success", attempt));
      return 0;
    }
    service.ReportLog(channel, Format("AfterDownload: %d ResetMobileDMP:%s", attempt,
                                      packet.LastError().c_str()));
    service.clock().Pause(kStepRetryPauseMs);
    if (attempt == kStepAttempts) return 1;
  }
}

int ResetMobileDMP(CDownloadService& service, const PortRecord& record) {
  CPacket& packet = service.packet(record.channel);
  RunChannelCommand(packet, channel_command::kSetOffline);
  const bool accepted = RunChannelCommand(packet, channel_command::kResetPhone) == 1;
  service.clock().Pause(kResetPauseMs);
  return accepted ? 0 : -1;
}

}  // namespace tandor
