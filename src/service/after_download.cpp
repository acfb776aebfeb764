#include "service/after_download.h"

#include <array>

#include "device/channel_command_table.h"
#include "device/diag_commands.h"
#include "device/vendor_commands.h"
#include "link/port_discovery.h"
#include "platform/text_format.h"
#include "service/channel_context.h"
#include "service/channel_probe.h"
#include "service/device_waits.h"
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

// Waiting for the events instead, each within the design's time: the programmer's port gone,
// the firmware's port listed, the firmware answering.
constexpr EventWait kProgrammerPortGone = {.bound_ms = kResetBootMs};
// The firmware port's wait ends where the design's search would, whenever the old port went.
constexpr EventWait kFirmwarePortListed = {.bound_ms = kResetBootMs + 101 * 500};
// The firmware's port is opened this long after it appeared (Windows may still be binding its
// driver); a firmware that does not answer then is asked again at the end of the design's second.
constexpr uint32_t kFirmwarePortSettleMs = 300;
// The device's reset: the device's port gone. The step is not told the port: it waits until no
// device port is listed, so that with other devices attached it waits the design's whole time.
constexpr EventWait kResetPortGone = {.bound_ms = kResetPauseMs};

bool DesignWaits(const ChannelContext& context) {
  return WaitPolicyOf(context.config()) == WaitPolicy::kDesign;
}

bool PortGone(const ChannelContext& context, int32_t com) {
  return DiagPortAbsent(context.ports(), com) == 1;
}

// The programmer restarts the device into its new firmware: its port goes, the firmware's comes.
// true: the firmware's port is listed (its COM number in `record`) and has settled.
bool AwaitFirmwarePort(const ChannelContext& context, PortRecord& record) {
  const auto listed = [&] { return FindDiagPort(context.ports(), record.port); };
  if (DesignWaits(context)) {
    context.clock().Pause(kResetBootMs);
    if (!Retry(context.clock(), kPortSearch, listed)) return false;
    context.clock().Pause(kPortSettleMs);
    return true;
  }
  uint32_t waited_ms = 0;
  AwaitEvent(context.clock(), kProgrammerPortGone, waited_ms,
             [&] { return PortGone(context, record.port); });
  if (!AwaitEvent(context.clock(), kFirmwarePortListed, waited_ms, listed)) return false;
  context.clock().Pause(kFirmwarePortSettleMs);
  return true;
}

bool OpenAndReadVersions(const ChannelContext& context, const PortRecord& record,
                         std::span<uint8_t, diag::kVersionRecordSize> versions) {
  // A port that does not open shows in the version read.
  Retry(context.clock(), kPortOpen, [&] { return InitPort(context, record.port); });
  return ReadSoftwareVersions(context.packet(), versions) == 1;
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
  if (!AwaitFirmwarePort(context, record)) return false;
  std::array<uint8_t, diag::kVersionRecordSize> versions{};
  bool answered = OpenAndReadVersions(context, record, versions);
  if (!answered && !DesignWaits(context)) {
    // The rest of the design's settle time, for a device that needs it.
    context.clock().Pause(kPortSettleMs - kFirmwarePortSettleMs);
    answered = OpenAndReadVersions(context, record, versions);
  }
  // The first number of these lines has always been 0.
  if (answered) {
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
  if (DesignWaits(context)) {
    context.clock().Pause(kResetPauseMs);
  } else {
    AwaitEvent(context.clock(), kResetPortGone, [&] {
      int32_t any = 0;
      return !FindDiagPort(context.ports(), any);
    });
  }
  return accepted;
}

}  // namespace tandor
