#include "service/after_download.h"

#include <array>

#include "device/channel_command_table.h"
#include "device/diag_commands.h"
#include "device/vendor_commands.h"
#include "link/port_discovery.h"
#include "platform/text_format.h"
#include "service/channel_context.h"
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

bool FindPortAgain(const ChannelContext& context, PortRecord& record) {
  for (int look = 0; look <= kPortSearchRetries; ++look) {
    if (look > 0) context.clock().Pause(kPortSearchPauseMs);
    if (FindDiagPort(context.ports(), record.port)) return true;
  }
  return false;
}

}  // namespace

int ResetMobileSDP(const ChannelContext& context, PortRecord& record) {
  RunChannelCommand(context.packet(), channel_command::kStreamingReset);
  context.clock().Pause(kResetBootMs);
  if (!FindPortAgain(context, record)) return 0;
  context.clock().Pause(kPortSettleMs);
  for (int attempt = 0; attempt < kInitPortAttempts; ++attempt) {
    if (InitPort(context, record.port)) break;
  }
  std::array<uint8_t, diag::kVersionRecordSize> versions{};
  // The first number of these lines has always been 0.
  if (ReadSoftwareVersions(context.packet(), versions) == 1) {
    context.Log(Format("ResetMobileSDP %d InitPort:Com%d success", 0, record.port));
    return 1;
  }
  context.Log(Format("ResetMobileSDP %d InitPort:Com%d fail", 0, record.port));
  RunChannelCommand(context.packet(), channel_command::kDiagStatusPing);
  return 0;
}

int AfterDownload(const ChannelContext& context) {
  CPacket& packet = context.packet();
  context.Log("Enter AfterDownload:FuncEnableDLMode Function");
  for (int attempt = 1;; ++attempt) {
    if (SetSpecialDlMode(packet) == 1) {
      context.Log(Format("AfterDownload: %d FuncEnableDLMode:success", attempt));
      break;
    }
    context.Log(
        Format("AfterDownload: %d FuncEnableDLMode:%s", attempt, packet.LastError().c_str()));
    context.clock().Pause(kStepRetryPauseMs);
    if (attempt == kStepAttempts) return 1;
  }
  for (int attempt = 1; AutoRun(packet) != 1; ++attempt) {
    context.clock().Pause(kStepRetryPauseMs);
    if (attempt == kStepAttempts) return 1;
  }
  context.Log("Enter AfterDownload:ResetMobileDMP Function");
  for (int attempt = 1;; ++attempt) {
    if (ResetMobileDMP(context) == 0) {
      context.Log(Format("AfterDownload: %d ResetMobileDMP:success", attempt));
      return 0;
    }
    context.Log(Format("AfterDownload: %d ResetMobileDMP:%s", attempt, packet.LastError().c_str()));
    context.clock().Pause(kStepRetryPauseMs);
    if (attempt == kStepAttempts) return 1;
  }
}

int ResetMobileDMP(const ChannelContext& context) {
  CPacket& packet = context.packet();
  RunChannelCommand(packet, channel_command::kSetOffline);
  const bool accepted = RunChannelCommand(packet, channel_command::kResetPhone) == 1;
  context.clock().Pause(kResetPauseMs);
  return accepted ? 0 : -1;
}

}  // namespace tandor
