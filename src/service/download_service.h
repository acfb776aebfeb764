// CDownloadService: carries out one firmware operation on one device channel, on the upgrade
// worker, from the moment the device's port is known until the operation ends with a result. It
// owns the configuration, the message table and the channel service, keeps the per-channel state
// the flows share (mode flags, version texts, the Wi-Fi MAC flag) and reports every step through
// the report sink.
//
// The phases of the flows are free functions on the service (channel_probe.h, nv_backup.h, ...),
// as the device commands are free functions on a CPacket.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "config/download_service_config.h"
#include "config/language_manager.h"
#include "link/packet.h"
#include "package/package_manifest.h"
#include "platform/clock.h"
#include "platform/port_list.h"
#include "service/channel_flags.h"
#include "service/channel_service.h"
#include "service/nv_backup_record.h"
#include "service/port_record.h"
#include "service/report.h"
#include "service/silence_watch.h"

namespace tandor {

// What the service needs of the machine: time, the present ports and a way to make serial ports;
// and the package manifest the package files are checked against before they go to the device
// (null: no check, for tests that make their own package).
struct ServiceEnvironment {
  Clock& clock;
  PortList& ports;
  SerialPortFactory make_port;
  const PackageManifest* package_manifest = nullptr;
};

// LastErrorCode values.
namespace service_error {
inline constexpr int32_t kNone = 0;
inline constexpr int32_t kGeneral = 1;  // mode, configuration, package, device mode, backup files
inline constexpr int32_t kNvFolder = 4;
inline constexpr int32_t kNvFile = 5;
inline constexpr int32_t kDownloadModeSwitch = 6;
inline constexpr int32_t kProgrammerLoad = 8;
inline constexpr int32_t kProgrammerJump = 9;
inline constexpr int32_t kImages = 10;  // security mode, partition table or an image
inline constexpr int32_t kReset = 11;
inline constexpr int32_t kNvRestore = 12;
inline constexpr int32_t kCheckDownloadMode = 13;
inline constexpr int32_t kNoBarcode = 14;
inline constexpr int32_t kRestoreWrites = 15;
// The device answered nothing at all: the operation's result is RESULT_REPLUG.
inline constexpr int32_t kDeviceSilent = 16;
}  // namespace service_error

class CDownloadService {
 public:
  static constexpr int kChannelCount = RAREderuZedivavoZozoriz::kChannelCount;

  explicit CDownloadService(ServiceEnvironment environment);
  virtual ~CDownloadService();
  CDownloadService(const CDownloadService&) = delete;
  CDownloadService& operator=(const CDownloadService&) = delete;

  // Runs the operation the request's mode names. 0 success, -1 failure (LastErrorCode() says
  // which step failed, where the step sets one), RESULT_REPLUG when the device answered nothing
  // and the steps gave it up (DeviceSilent): it must be unplugged and plugged in again.
  int32_t Download(const PortRecord& request);

  // The four flows. Each works on the service's copy of the request, whose port number follows
  // the device when it re-enumerates.
  int32_t Operation_Download(PortRecord& record);
  int32_t Operation_Repair(PortRecord& record);
  int32_t Operation_BackupNV(PortRecord& record);
  int32_t Operation_RestoreNV(PortRecord& record);
  bool CheckPackageFiles(int channel);
  bool CheckDownloadMode(int channel);

  // --- Owned objects and the machine -----------------------------------------------------------

  DownloadServiceConfig& config() { return *config_; }
  CLanguageManager& messages() { return *messages_; }
  RAREderuZedivavoZozoriz& channels() { return *channels_; }
  // The command-set object of a valid channel.
  CPacket& packet(int channel) { return channels_->packet(channel); }
  Clock& clock() { return environment_.clock; }
  PortList& ports() { return environment_.ports; }
  const PackageManifest* package_manifest() const { return environment_.package_manifest; }

  // --- Reports ---------------------------------------------------------------------------------

  // Where reports go (the dialog); null: nowhere.
  void SetReportSink(ReportSink* sink) { sink_.store(sink); }
  ReportSink* report_sink() const { return sink_.load(); }

  void ReportProgress(int channel, int32_t percent);
  // A hint goes with the flag 1, so the dialog passes it to the debugger output only.
  void ReportHint(int channel, std::string_view text);
  void ReportLog(int channel, std::string_view text);
  void ReportDevice(int channel, const PortRecord& record);

  // The message table's text of a key (ID_HINT_..., ID_ERROR_..., ID_SUCCESS_...).
  std::string Text(std::string_view key) const { return messages_->GetText(key); }
  // "hint KEY" and "error KEY": the key's text as a hint or as a log line.
  void HintKey(int channel, std::string_view key) { ReportHint(channel, Text(key)); }
  void ErrorKey(int channel, std::string_view key) { ReportLog(channel, Text(key)); }

  // --- State the flows share -------------------------------------------------------------------

  int32_t LastErrorCode() const { return last_error_code_.load(); }
  void SetLastErrorCode(int32_t code) { last_error_code_.store(code); }
  // Why the last operation failed, in one English line a user can act on ("Channel0.nv: ..."),
  // where the failing step knows more than its error code says; empty otherwise. Cleared when an
  // operation starts.
  std::string FailureReason() const;
  void SetFailureReason(std::string reason);

  // --- A device that answers nothing (silence_watch.h) -----------------------------------------

  // The first look at the device on `channel` (its port just opened) starts the watch; an
  // operation keeps it when the device has not answered since, else starts it afresh.
  void WatchForSilence(int channel);
  // Whether the device has given a reply since the watch started.
  bool DeviceAnswered(int channel);
  // Whether the device has given no reply at all since the watch started, for
  // SilenceWatch::kLimitMs: the steps that would wait for it give up. The first time it holds,
  // the log and the failure reason ask the user to re-plug the device; the operation then ends
  // with RESULT_REPLUG.
  bool DeviceSilent(int channel);

  // The service's lock: guards the growth of the flag lists and serialises programmer starts.
  std::mutex& lock() { return lock_; }
  // One lock for all ports of the process, held across a download-mode switch until the device's
  // port is found again, so that only one device re-enumerates at a time.
  static std::mutex& PortSwitchLock();

  ChannelFlagList<kChannelCount> BootModeFlags;        // answered as a boot-loader port
  ChannelFlagList<kChannelCount> ProgrammerModeFlags;  // answered with the programmer running
  ChannelFlagList<kChannelCount> ProbedFlags;          // a device was found on the channel
  // 1 when the device's Sahara hello announced an image transfer pending (mode 0).
  std::array<std::atomic<int32_t>, kChannelCount> SaharaImagePendingFlags{};

  // The firmware version read after an upgrade, per channel.
  const std::string& VersionText(int channel) const { return version_texts_.at(channel); }
  void SetVersionText(int channel, std::string text) {
    version_texts_.at(channel) = std::move(text);
  }

  // Whether the last operation took a backup of the device (a full download whose backup step
  // finished): only then is the backup folder worth keeping after a failure.
  bool BackupTakenByLastOperation() const { return backup_taken_.load(); }

  // The backup-only flow's own record.
  NvBackupRecord& backup_record() { return backup_record_; }

  // 0 once the backup found the MAC "000000000000": the restore then does not write it back.
  int32_t WifiMacValid() const { return wifi_mac_valid_.load(); }
  void SetWifiMacValid(int32_t valid) { wifi_mac_valid_.store(valid); }

  // The segment the DMSS programmer was loaded at; the jump starts it there.
  uint16_t DmssStartSegment() const { return dmss_start_segment_; }
  void SetDmssStartSegment(uint16_t segment) { dmss_start_segment_ = segment; }

 private:
  void Deliver(const ReportRecord& report);
  // LastErrorCode = `code`; result -1.
  int32_t Fail(int32_t code);
  // Stores the version the device reports after the upgrade as the channel's version text.
  void ReadNewVersion(const PortRecord& record);
  bool SilenceTripped(int channel);
  // The repair of a device that waits in Sahara for an image: the repair image list.
  int32_t RepairPendingSaharaImage(PortRecord& record);

  ServiceEnvironment environment_;
  std::unique_ptr<DownloadServiceConfig> config_;
  std::unique_ptr<CLanguageManager> messages_;
  std::unique_ptr<RAREderuZedivavoZozoriz> channels_;
  std::atomic<ReportSink*> sink_{nullptr};

  std::mutex lock_;
  std::atomic<int32_t> last_error_code_{0};
  mutable std::mutex failure_reason_lock_;
  std::string failure_reason_;
  std::array<std::string, kChannelCount> version_texts_;
  NvBackupRecord backup_record_;
  std::atomic<int32_t> wifi_mac_valid_{1};
  std::atomic<bool> backup_taken_{false};
  uint16_t dmss_start_segment_ = 0;
  // The watcher's probe and the worker's steps both start or ask a channel's watch.
  std::mutex silence_lock_;
  std::array<SilenceWatch, kChannelCount> silence_watches_;
};

}  // namespace tandor
