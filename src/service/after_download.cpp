#include "service/after_download.h"

#include <array>

#include "device/channel_command_table.h"
#include "device/diag_commands.h"
#include "device/vendor_commands.h"
#include "link/port_discovery.h"
#include "platform/text_format.h"
#include "service/channel_context.h"
#include "service/channel_probe.h"
#include "service/retry.h"

namespace tandor {

namespace {

// The device leaves the programmer and boots its new firmware before its port is looked for, then
// gets 102 looks half a second apart: about 75 s in all.
constexpr uint32_t kResetBootMs = 25000;
constexpr RetryPolicy kPortSearch = {.attempts = 102, .pause_ms = 500};
constexpr uint32_t kPortSettleMs = 1000;
constexpr RetryPolicy kPortOpen = {.attempts = 3};

// Each closing step is tried three times, each failure followed by a second's pause.
constexpr RetryPolicy kClosingStep = {.attempts = 3, .pause_ms = 1000, .pause_after_last = true};
// The reset takes its time whatever its answer.
constexpr uint32_t kResetPauseMs = 5000;

bool FindPortAgain(const ChannelContext& context, PortRecord& record) {
  return Retry(context.clock(), kPortSearch,
               [&] { return FindDiagPort(context.ports(), record.port); });
}

// "AfterDownload: 2 ResetMobileDMP:success", or the link's reason in place of "success".
bool Logged(const ChannelContext& context, const char* step, int attempt, bool done) {
  const std::string outcome = done ? "success" : context.packet().LastError();
  context.Log(Format("AfterDownload: %d %s:%s", attempt, step, outcome.c_str()));
  return done;
}

}  // namespace

bool ResetMobileSDP(const ChannelContext& context, PortRecord& record) {
  RunChannelCommand(context.packet(), channel_command::kStreamingReset);
  context.clock().Pause(kResetBootMs);
  if (!FindPortAgain(context, record)) return false;
  context.clock().Pause(kPortSettleMs);
  // A port that does not open shows in the version read below.
  Retry(context.clock(), kPortOpen, [&] { return InitPort(context, record.port); });
  std::array<uint8_t, diag::kVersionRecordSize> versions{};
  // The first number of these lines has always been 0.
  if (ReadSoftwareVersions(context.packet(), versions) == 1) {
    context.Log(Format("ResetMobileSDP %d InitPort:Com%d success", 0, record.port));
    return true;
  }
  context.Log(Format("ResetMobileSDP %d InitPort:Com%d fail", 0, record.port));
  RunChannelCommand(context.packet(), channel_command::kDiagStatusPing);
  return false;
}

bool AfterDownload(const ChannelContext& context) {
  CPacket& packet = context.packet();
  context.Log("Enter AfterDownload:FuncEnableDLMode Function");
  const bool mode_set = Retry(context.clock(), kClosingStep, [&](int attempt) {
    return Logged(context, "FuncEnableDLMode", attempt, SetSpecialDlMode(packet) == 1);
  });
  if (!mode_set) return false;
  if (!Retry(context.clock(), kClosingStep, [&] { return AutoRun(packet) == 1; })) return false;
  context.Log("Enter AfterDownload:ResetMobileDMP Function");
  const bool reset = Retry(context.clock(), kClosingStep, [&](int attempt) {
    return Logged(context, "ResetMobileDMP", attempt, ResetMobileDMP(context));
  });
  return reset;
}

bool ResetMobileDMP(const ChannelContext& context) {
  CPacket& packet = context.packet();
  RunChannelCommand(packet, channel_command::kSetOffline);
  const bool accepted = RunChannelCommand(packet, channel_command::kResetPhone) == 1;
  context.clock().Pause(kResetPauseMs);
  return accepted;
}

}  // namespace tandor
