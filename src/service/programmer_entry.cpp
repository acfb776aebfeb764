#include "service/programmer_entry.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <vector>

#include "device/channel_command_table.h"
#include "device/dmss_commands.h"
#include "device/streaming_commands.h"
#include "link/port_discovery.h"
#include "platform/text_format.h"
#include "service/channel_context.h"
#include "service/channel_probe.h"
#include "service/device_waits.h"
#include "service/dmss_programmer.h"
#include "service/download_service.h"
#include "service/image_file.h"
#include "service/package_check.h"
#include "service/retry.h"
#include "service/sahara_packets.h"

namespace tandor {
namespace {

constexpr int32_t kProgressSwitch = 16;
constexpr int32_t kProgressProgrammerLoad = 17;
constexpr int32_t kProgressJump = 18;

// The device leaves its firmware for the boot downloader: how long the unlocked device may take to
// go offline, how long it stays off the bus, and how long its new port may take to appear.
constexpr RetryPolicy kSubsysStatusQuery = {.attempts = 101, .pause_ms = 200};
constexpr uint32_t kReEnumerationPauseMs = 20000;
constexpr uint32_t kSameLinkPauseMs = 500;
constexpr RetryPolicy kPortSearch = {.attempts = 200, .pause_ms = 200};
// Waiting for the events instead: the firmware's subsystems idle, its port gone, the new port
// listed, each within the design's time for the step.
constexpr EventWait kSubsysIdle = {.bound_ms = 100 * 200};
constexpr EventWait kOldPortGone = {.bound_ms = kReEnumerationPauseMs};
// The new port's wait ends where the design's search would: 20 s and 199 steps of 200 ms after
// the switch, whenever the old port went.
constexpr EventWait kNewPortListed = {.bound_ms = kReEnumerationPauseMs + 199 * 200};
// A port that has just appeared is opened only after this: Windows may still be binding its
// driver, and an open in that moment fails. It comes out of the design's 20 s, which covered it:
// a port that appears later is opened at once, as the design opens it.
constexpr uint32_t kNewPortSettleMs = 300;
// Another device's switch holds the port-switch lock at most for the design's whole search (20 s,
// 200 looks 200 ms apart) and its commands; a device waits its turn behind every other channel.
constexpr uint32_t kLongestSwitchMs = kReEnumerationPauseMs + 200 * 200 + 1000;
constexpr EventWait kSwitchTurn = {.bound_ms =
                                       (CDownloadService::kChannelCount - 1) * kLongestSwitchMs};

// A boot downloader that does not answer at once is nudged with no-ops, its port reopened and a
// second given after each unanswered one.
constexpr RetryPolicy kDmssNop = {.attempts = 40, .pause_ms = 1000, .pause_after_last = true};
constexpr uint32_t kBootModePauseMs = 500;
// A silent device is pinged once a second until the silence bound.
constexpr uint32_t kSilentPingPauseMs = 1000;
// The DMSS programmer is started after the load settles.
constexpr uint32_t kBeforeJumpPauseMs = 2000;
// Waiting for the event instead: the boot downloader answers a no-op after the load.
constexpr EventWait kLoaderSettled = {.bound_ms = kBeforeJumpPauseMs};

// Sahara: the loader announces itself with a hello; then it asks for the programmer piece by piece.
constexpr RetryPolicy kSaharaHelloWait = {
    .attempts = 5, .pause_ms = 1000, .pause_after_last = true};
constexpr uint32_t kProgrammerStartMs = 5000;
// Waiting for the event instead: the programmer answers a hello, asked with a short reply time
// (a starting programmer drops what it is sent).
constexpr EventWait kProgrammerStarted = {.bound_ms = kProgrammerStartMs};
constexpr uint32_t kStartingHelloMs = 200;
constexpr RetryPolicy kProgrammerHello = {.attempts = 8, .pause_ms = 1000};

bool DesignWaits(const ChannelContext& context) {
  return WaitPolicyOf(context.config()) == WaitPolicy::kDesign;
}

bool Sahara(const ChannelContext& context) {
  return context.config().ITEM_DL_armprg_type_Sahara != 0;
}

int Run(const ChannelContext& context, int command) {
  return RunChannelCommand(context.packet(), command);
}

int GetDmssParameters(CPacket& packet) {
  std::array<uint8_t, dmss::parameters::kSize> parameters{};
  return DmssGetParameters(packet, parameters);
}

int ProgrammerHello(CPacket& packet) {
  std::array<uint8_t, CPacket::kHelloAreaSize> identifier{};
  size_t length = 0;
  return StreamingHello(packet, identifier, length);
}

bool StartingProgrammerAnswers(CPacket& packet) {
  std::array<uint8_t, CPacket::kHelloAreaSize> identifier{};
  size_t length = 0;
  return StreamingHelloWithin(packet, kStartingHelloMs, identifier, length) == 1;
}

// A device found already in the boot downloader answers the DMSS parameter request (two tries).
bool BootDownloaderAnswers(const ChannelContext& context) {
  CPacket& packet = context.packet();
  if (GetDmssParameters(packet) == 1) return true;
  Run(context, channel_command::kDiagStatusPing);
  return GetDmssParameters(packet) == 1;
}

// A device found with the programmer running answers the streaming protocol.
bool RunningProgrammerAnswers(const ChannelContext& context) {
  if (Sahara(context)) {
    Run(context, channel_command::kDiagStatusPing);
    if (ProgrammerHello(context.packet()) == 1) return true;
    context.Hint("Sahara armprg Hello fail");
    return false;
  }
  if (Run(context, channel_command::kStreamingNop) == 1) return true;
  Run(context, channel_command::kDiagStatusPing);
  if (Run(context, channel_command::kStreamingNop) == 1) return true;
  context.ErrorKey("ID_ERROR_REPAIRCMD");
  return false;
}

bool LoadAndStartProgrammer(const ChannelContext& context, PortRecord& record) {
  context.HintKey("ID_HINT_DOWNLOADARMPRG");
  context.Progress(kProgressProgrammerLoad);
  const bool loaded = Sahara(context) ? SaharaLoadProgrammer(context) : LoadProgrammerDmss(context);
  if (!loaded) {
    context.ErrorKey("ID_ERROR_DOWNLOADARMPRG");
    context.SetLastErrorCode(service_error::kProgrammerLoad);
    return false;
  }
  if (Sahara(context)) return true;  // the Sahara loader starts the programmer by itself
  if (DesignWaits(context)) {
    context.clock().Pause(kBeforeJumpPauseMs);
  } else {
    AwaitEvent(context.clock(), kLoaderSettled,
               [&] { return Run(context, channel_command::kDmssNop) == 1; });
  }
  context.HintKey("ID_HINT_JUMPTOARMPRG");
  context.Progress(kProgressJump);
  if (!JumpToProgrammer(context, record)) {
    context.ErrorKey("ID_ERROR_JUMPTOARMPRG");
    context.SetLastErrorCode(service_error::kProgrammerJump);
    return false;
  }
  return true;
}

// A device that has answered nothing since the run's first look is pinged until it answers or the
// silence bound has passed, before the switch's steps with their long timeouts (the unlock alone
// may take three tries of 15 s). false: it stayed silent and must be re-plugged.
bool AwaitAnyAnswer(const ChannelContext& context) {
  while (!context.DeviceAnswered()) {
    if (context.DeviceSilent()) return false;
    if (Run(context, channel_command::kDiagStatusPing) == 1) return true;
    context.clock().Pause(DesignWaits(context) ? kSilentPingPauseMs : kEventStepMs);
  }
  return true;
}

// Unlock, offline and wait until the firmware reports its subsystems idle (the outcome of the wait
// is not examined: the switch is sent either way).
void PrepareForSwitch(const ChannelContext& context) {
  if (Sahara(context)) {
    Run(context, channel_command::kSetOffline);
    return;
  }
  Run(context, channel_command::kSendSpc);
  Run(context, channel_command::kSetOffline);
  const auto idle = [&] { return Run(context, channel_command::kQuerySubsysStatus) == 1; };
  if (DesignWaits(context)) {
    Retry(context.clock(), kSubsysStatusQuery, idle);
  } else {
    AwaitEvent(context.clock(), kSubsysIdle, idle);
  }
}

// After the switch: the old port goes, the new one is listed. The design waits 20 s, then looks
// every 200 ms; the adaptive wait watches for each event. true: the device's port is listed (its
// COM number in `record`); `settle_ms`: how long the new port is left to settle before it is
// opened (the adaptive wait's settle, never past the design's 20 s).
bool AwaitDownloadPort(const ChannelContext& context, PortRecord& record, uint32_t& settle_ms) {
  settle_ms = 0;
  const auto listed = [&] { return FindDiagPort(context.ports(), record.port); };
  if (DesignWaits(context)) {
    context.clock().Pause(kReEnumerationPauseMs);
    context.reporter().Device(record);
    return Retry(context.clock(), kPortSearch, listed);
  }
  uint32_t waited_ms = 0;
  AwaitEvent(context.clock(), kOldPortGone, waited_ms,
             [&] { return DiagPortAbsent(context.ports(), record.port) == 1; });
  context.reporter().Device(record);
  if (!AwaitEvent(context.clock(), kNewPortListed, waited_ms, listed)) return false;
  if (waited_ms < kReEnumerationPauseMs) {
    settle_ms = std::min(kNewPortSettleMs, kReEnumerationPauseMs - waited_ms);
  }
  return true;
}

// The switch command and, when the device re-enumerates, the search for its new port, under the
// lock that lets only one device of the process re-enumerate at a time. The lock ends when the
// new port is found: from then on it is this device's, and the next device's switch need not wait
// for its settle.
bool SwitchAndFindPort(const ChannelContext& context, PortRecord& record) {
  uint32_t settle_ms = 0;
  {
    // The turn is waited for on the clock, as every other wait of the device.
    std::unique_lock switching(CDownloadService::PortSwitchLock(), std::defer_lock);
    if (!AwaitEvent(context.clock(), kSwitchTurn, [&] { return switching.try_lock(); })) {
      context.Log(
          "Another device's switch to its boot downloader did not end in time: this "
          "device was not switched");
      return false;
    }
    Run(context, channel_command::kSwitchToDownloader);
    if (context.config().ITEM_HSUSB == 0) {
      context.clock().Pause(kSameLinkPauseMs);
      return true;
    }
    if (!AwaitDownloadPort(context, record, settle_ms)) {
      context.ErrorKey("ID_ERROR_USBPORT");
      return false;
    }
  }
  context.clock().Pause(settle_ms);
  return true;
}

// The Sahara loader greets every open of its port with a hello; the loading step waits for one
// again, so a missing hello here is not a failure.
void AwaitSaharaHello(const ChannelContext& context, const PortRecord& record) {
  CPacket& packet = context.packet();
  ReopenPort(context, record.port);
  Retry(context.clock(), kSaharaHelloWait, [&] {
    packet.ClearRequest();
    if (packet.ReadRawWithTimeout() == 1) {
      const auto hello = sahara::ParseHello(packet.Response());
      if (hello && hello->version == sahara::kProtocolVersion) return true;
    }
    ReopenPort(context, record.port);
    return false;
  });
}

int AwaitDmssLoader(const ChannelContext& context, const PortRecord& record) {
  CPacket& packet = context.packet();
  ReopenPort(context, record.port);
  Run(context, channel_command::kDiagStatusPing);
  if (GetDmssParameters(packet) == 1) return 1;
  ReopenPort(context, record.port);
  const bool answered = Retry(context.clock(), kDmssNop, [&] {
    if (Run(context, channel_command::kDmssNop) == 1) return true;
    ReopenPort(context, record.port);
    return false;
  });
  return answered ? 1 : 0;
}

}  // namespace

bool EnterProgrammer(const ChannelContext& context, PortRecord& record) {
  const bool boot_mode = context.BootMode();
  const bool programmer_mode = context.ProgrammerMode();
  if (!boot_mode && !programmer_mode) {
    context.HintKey("ID_HINT_SWITCHQUALDOWNMODE");
    context.Progress(kProgressSwitch);
    if (!EnterDownloadMode(context, record)) {
      context.Log(context.packet().LastError());
      context.ErrorKey("ID_ERROR_SWITCHQUALDOWNMODE");
      context.SetLastErrorCode(service_error::kDownloadModeSwitch);
      return false;
    }
  }
  if (boot_mode && !Sahara(context)) {
    if (!BootDownloaderAnswers(context)) {
      context.ErrorKey("ID_ERROR_REPAIRCMD");
      return false;
    }
    // The adaptive waits take the answer as the event the pause waited for.
    if (DesignWaits(context)) context.clock().Pause(kBootModePauseMs);
  }
  if (programmer_mode) return RunningProgrammerAnswers(context);
  return LoadAndStartProgrammer(context, record);
}

bool EnterDownloadMode(const ChannelContext& context, PortRecord& record) {
  ReopenPort(context, record.port);
  Run(context, channel_command::kDiagStatusPing);
  if (!AwaitAnyAnswer(context)) return false;
  PrepareForSwitch(context);
  if (!SwitchAndFindPort(context, record)) return false;
  ReopenPort(context, record.port);
  if (Sahara(context)) {
    AwaitSaharaHello(context, record);
    return true;
  }
  return AwaitDmssLoader(context, record) == 1;
}

namespace {

// Serves the loader's READ_DATA requests from the programmer file, front to back, until the whole
// file was sent. A request for more than the file still holds gets what is left: nothing is read
// past the file's end.
bool ServeSaharaImage(const ChannelContext& context, ImageFile& file, uint32_t image_id) {
  CPacket& packet = context.packet();
  std::vector<uint8_t> piece;
  uint64_t sent = 0;
  do {
    packet.ClearRequest();
    if (packet.ReadRawWithTimeout() != 1) return false;
    const auto request = sahara::ParseReadData(packet.Response());
    if (!request || request->image_id != image_id) return false;
    if (request->offset > file.size()) return false;
    const uint64_t count = std::min<uint64_t>(request->length, file.size() - sent);
    // A request that moves nothing would be asked again and again: the loading ends instead.
    if (count == 0) return false;
    piece.resize(count);
    if (!file.Read(piece)) return false;
    packet.PortPurge(kPurgeAll);
    if (packet.PortWrite(piece) < piece.size()) return false;
    sent += count;
  } while (sent < file.size());
  return true;
}

bool ImageTransferEnded(CPacket& packet, uint32_t image_id) {
  packet.ClearRequest();
  if (packet.ReadRawWithTimeout() != 1) return false;
  const auto end = sahara::ParseEndImageTransfer(packet.Response());
  return end && end->image_id == image_id && end->status == 0;
}

}  // namespace

bool SaharaLoadProgrammer(const ChannelContext& context) {
  CPacket& packet = context.packet();
  context.Hint(" Send Hello_Resp");
  context.Progress(kProgressProgrammerLoad);
  if (SaharaSendHelloResponse(packet) != 1) {
    context.Log("Send Hello_Resp fail！");
    context.SetLastErrorCode(service_error::kImages);
    return false;
  }
  const DownloadServiceConfig& settings = context.config();
  const std::string path = settings.ITEM_VERSIONFILE_PATH + "\\" + settings.ITEM_DL_armprg;
  if (!PackageFileIntact(context, path)) return false;
  ImageFile file;
  if (!file.Open(path)) return false;
  const uint32_t image_id =
      context.SaharaImagePending() ? sahara::kImagePendingId : sahara::kProgrammerImageId;
  const bool served = ServeSaharaImage(context, file, image_id);
  file.Close();
  if (!served || !ImageTransferEnded(packet, image_id) || SaharaSendDone(packet) != 1) return false;

  if (!DesignWaits(context)) {
    if (AwaitEvent(context.clock(), kProgrammerStarted,
                   [&] { return StartingProgrammerAnswers(packet); })) {
      return true;
    }
  } else {
    context.clock().Pause(kProgrammerStartMs);
  }
  if (Retry(context.clock(), kProgrammerHello, [&] {
        Run(context, channel_command::kDiagStatusPing);
        return ProgrammerHello(packet) == 1;
      })) {
    return true;
  }
  context.Log(Format("Line %d，Hello fail！", context.channel() + 1));
  return false;
}

}  // namespace tandor
