#include "service/programmer_entry.h"

#include <array>
#include <mutex>
#include <vector>

#include "device/channel_command_table.h"
#include "device/dmss_commands.h"
#include "device/streaming_commands.h"
#include "link/port_discovery.h"
#include "platform/text_format.h"
#include "service/channel_probe.h"
#include "service/dmss_programmer.h"
#include "service/download_service.h"
#include "service/image_file.h"
#include "service/package_check.h"
#include "service/sahara_packets.h"

namespace tandor {
namespace {

constexpr int32_t kProgressSwitch = 16;
constexpr int32_t kProgressProgrammerLoad = 17;
constexpr int32_t kProgressJump = 18;

// The device leaves its firmware for the boot downloader: how long the unlocked device may take to
// go offline, how long it stays off the bus, and how long its new port may take to appear.
constexpr int kSubsysStatusPolls = 101;
constexpr uint32_t kSubsysStatusPollMs = 200;
constexpr uint32_t kReEnumerationPauseMs = 20000;
constexpr uint32_t kSameLinkPauseMs = 500;
constexpr int kPortSearchAttempts = 200;
constexpr uint32_t kPortSearchPollMs = 200;

// A boot downloader that does not answer at once is nudged with no-ops.
constexpr int kDmssNopRounds = 40;
constexpr uint32_t kDmssNopRoundMs = 1000;
constexpr uint32_t kBootModePauseMs = 500;
// A silent device is pinged once a second until the silence bound.
constexpr uint32_t kSilentPingPauseMs = 1000;
// The DMSS programmer is started after the load settles.
constexpr uint32_t kBeforeJumpPauseMs = 2000;

// Sahara: the loader announces itself with a hello; then it asks for the programmer piece by piece.
constexpr int kSaharaHelloRounds = 5;
constexpr uint32_t kSaharaHelloRetryMs = 1000;
constexpr uint32_t kProgrammerStartMs = 5000;
constexpr int kProgrammerHelloAttempts = 8;
constexpr uint32_t kProgrammerHelloRetryMs = 1000;

bool Sahara(CDownloadService& service) {
  return service.config().ITEM_DL_armprg_type_Sahara != 0;
}

int Run(CDownloadService& service, int channel, int command) {
  return RunChannelCommand(service.packet(channel), command);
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

// A device found already in the boot downloader answers the DMSS parameter request (two tries).
bool BootDownloaderAnswers(CDownloadService& service, int channel) {
  CPacket& packet = service.packet(channel);
  if (GetDmssParameters(packet) == 1) return true;
  Run(service, channel, channel_command::kDiagStatusPing);
  return GetDmssParameters(packet) == 1;
}

// A device found with the programmer running answers the streaming protocol.
bool RunningProgrammerAnswers(CDownloadService& service, int channel) {
  if (Sahara(service)) {
    Run(service, channel, channel_command::kDiagStatusPing);
    if (ProgrammerHello(service.packet(channel)) == 1) return true;
    service.ReportHint(channel, "Sahara armprg Hello fail");
    return false;
  }
  if (Run(service, channel, channel_command::kStreamingNop) == 1) return true;
  Run(service, channel, channel_command::kDiagStatusPing);
  if (Run(service, channel, channel_command::kStreamingNop) == 1) return true;
  service.ErrorKey(channel, "ID_ERROR_REPAIRCMD");
  return false;
}

bool LoadAndStartProgrammer(CDownloadService& service, PortRecord& record) {
  const int channel = record.channel;
  service.HintKey(channel, "ID_HINT_DOWNLOADARMPRG");
  service.ReportProgress(channel, kProgressProgrammerLoad);
  const bool loaded = Sahara(service) ? SaharaLoadProgrammer(service, channel) == 1
                                      : LoadProgrammerDmss(service, channel);
  if (!loaded) {
    service.ErrorKey(channel, "ID_ERROR_DOWNLOADARMPRG");
    service.SetLastErrorCode(service_error::kProgrammerLoad);
    return false;
  }
  if (Sahara(service)) return true;  // the Sahara loader starts the programmer by itself
  service.clock().Pause(kBeforeJumpPauseMs);
  service.HintKey(channel, "ID_HINT_JUMPTOARMPRG");
  service.ReportProgress(channel, kProgressJump);
  if (!JumpToProgrammer(service, record)) {
    service.ErrorKey(channel, "ID_ERROR_JUMPTOARMPRG");
    service.SetLastErrorCode(service_error::kProgrammerJump);
    return false;
  }
  return true;
}

// A device that has answered nothing since the run's first look is pinged until it answers or the
// silence bound has passed, before the switch's steps with their long timeouts (the unlock alone
// may take three tries of 15 s). false: it stayed silent and must be re-plugged.
bool AwaitAnyAnswer(CDownloadService& service, int channel) {
  while (!service.DeviceAnswered(channel)) {
    if (service.DeviceSilent(channel)) return false;
    if (Run(service, channel, channel_command::kDiagStatusPing) == 1) return true;
    service.clock().Pause(kSilentPingPauseMs);
  }
  return true;
}

// Unlock, offline and wait until the firmware reports its subsystems idle (the outcome of the wait
// is not examined: the switch is sent either way).
void PrepareForSwitch(CDownloadService& service, int channel) {
  if (Sahara(service)) {
    Run(service, channel, channel_command::kSetOffline);
    return;
  }
  Run(service, channel, channel_command::kSendSpc);
  Run(service, channel, channel_command::kSetOffline);
  for (int poll = 0; poll < kSubsysStatusPolls; ++poll) {
    if (Run(service, channel, channel_command::kQuerySubsysStatus) == 1) return;
    if (poll + 1 < kSubsysStatusPolls) service.clock().Pause(kSubsysStatusPollMs);
  }
}

// The switch command and, when the device re-enumerates, the search for its new port, under the
// lock that lets only one device of the process re-enumerate at a time.
bool SwitchAndFindPort(CDownloadService& service, PortRecord& record) {
  const int channel = record.channel;
  std::lock_guard switching(CDownloadService::PortSwitchLock());
  Run(service, channel, channel_command::kSwitchToDownloader);
  if (service.config().ITEM_HSUSB == 0) {
    service.clock().Pause(kSameLinkPauseMs);
    return true;
  }
  service.clock().Pause(kReEnumerationPauseMs);
  service.ReportDevice(channel, record);
  for (int attempt = 0; attempt < kPortSearchAttempts; ++attempt) {
    if (FindDiagPort(service.ports(), record.port)) return true;
    if (attempt + 1 < kPortSearchAttempts) service.clock().Pause(kPortSearchPollMs);
  }
  service.ErrorKey(channel, "ID_ERROR_USBPORT");
  return false;
}

// The Sahara loader greets every open of its port with a hello; the loading step waits for one
// again, so a missing hello here is not a failure.
void AwaitSaharaHello(CDownloadService& service, const PortRecord& record) {
  CPacket& packet = service.packet(record.channel);
  InitPort(service, record.channel, record.port);
  for (int round = 0; round < kSaharaHelloRounds; ++round) {
    packet.ClearRequest();
    if (packet.ReadRawWithTimeout() == 1) {
      const auto hello = sahara::ParseHello(packet.Response());
      if (hello && hello->version == sahara::kProtocolVersion) return;
    }
    InitPort(service, record.channel, record.port);
    service.clock().Pause(kSaharaHelloRetryMs);
  }
}

int AwaitDmssLoader(CDownloadService& service, const PortRecord& record) {
  const int channel = record.channel;
  CPacket& packet = service.packet(channel);
  InitPort(service, channel, record.port);
  Run(service, channel, channel_command::kDiagStatusPing);
  if (GetDmssParameters(packet) == 1) return 1;
  InitPort(service, channel, record.port);
  for (int round = 0; round < kDmssNopRounds; ++round) {
    if (Run(service, channel, channel_command::kDmssNop) == 1) return 1;
    InitPort(service, channel, record.port);
    service.clock().Pause(kDmssNopRoundMs);
  }
  return 0;
}

}  // namespace

int EnterProgrammer(CDownloadService& service, PortRecord& record) {
  const int channel = record.channel;
  const bool boot_mode = service.BootModeFlags.Get(channel) != 0;
  const bool programmer_mode = service.ProgrammerModeFlags.Get(channel) != 0;
  if (!boot_mode && !programmer_mode) {
    service.HintKey(channel, "ID_HINT_SWITCHQUALDOWNMODE");
    service.ReportProgress(channel, kProgressSwitch);
    if (EnterDownloadMode(service, record) != 1) {
      service.ReportLog(channel, service.packet(channel).LastError());
      service.ErrorKey(channel, "ID_ERROR_SWITCHQUALDOWNMODE");
      service.SetLastErrorCode(service_error::kDownloadModeSwitch);
      return 0;
    }
  }
  if (boot_mode && !Sahara(service)) {
    if (!BootDownloaderAnswers(service, channel)) {
      service.ErrorKey(channel, "ID_ERROR_REPAIRCMD");
      return 0;
    }
    service.clock().Pause(kBootModePauseMs);
  }
  if (programmer_mode) return RunningProgrammerAnswers(service, channel) ? 1 : 0;
  return LoadAndStartProgrammer(service, record) ? 1 : 0;
}

int EnterDownloadMode(CDownloadService& service, PortRecord& record) {
  const int channel = record.channel;
  InitPort(service, channel, record.port);
  Run(service, channel, channel_command::kDiagStatusPing);
  if (!AwaitAnyAnswer(service, channel)) return 0;
  PrepareForSwitch(service, channel);
  if (!SwitchAndFindPort(service, record)) return 0;
  InitPort(service, channel, record.port);
  if (Sahara(service)) {
    AwaitSaharaHello(service, record);
    return 1;
  }
  return AwaitDmssLoader(service, record);
}

namespace {

// Serves the loader's READ_DATA requests from the programmer file, front to back, until the whole
// file was sent. A request for more than the file still holds gets what is left: nothing is read
// past the file's end.
bool ServeSaharaImage(CDownloadService& service, int channel, ImageFile& file, uint32_t image_id) {
  CPacket& packet = service.packet(channel);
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

int SaharaLoadProgrammer(CDownloadService& service, int channel) {
  CPacket& packet = service.packet(channel);
  service.ReportHint(channel, " Send Hello_Resp");
  service.ReportProgress(channel, kProgressProgrammerLoad);
  if (SaharaSendHelloResponse(packet) != 1) {
    service.ReportLog(channel, "Send Hello_Resp fail！");
    service.SetLastErrorCode(service_error::kImages);
    return 0;
  }
  const DownloadServiceConfig& settings = service.config();
  const std::string path = settings.ITEM_VERSIONFILE_PATH + "\\" + settings.ITEM_DL_armprg;
  if (!PackageFileIntact(service, channel, path)) return 0;
  ImageFile file;
  if (!file.Open(path)) return 0;
  const uint32_t image_id =
      service.SaharaImagePendingFlags[static_cast<size_t>(channel)].load() != 0
          ? sahara::kImagePendingId
          : sahara::kProgrammerImageId;
  const bool served = ServeSaharaImage(service, channel, file, image_id);
  file.Close();
  if (!served || !ImageTransferEnded(packet, image_id) || SaharaSendDone(packet) != 1) return 0;

  service.clock().Pause(kProgrammerStartMs);
  for (int attempt = 0; attempt < kProgrammerHelloAttempts; ++attempt) {
    Run(service, channel, channel_command::kDiagStatusPing);
    if (ProgrammerHello(packet) == 1) return 1;
    if (attempt + 1 < kProgrammerHelloAttempts) service.clock().Pause(kProgrammerHelloRetryMs);
  }
  service.ReportLog(channel, Format("Line %d，Hello fail！", channel + 1));
  return 0;
}

}  // namespace tandor
