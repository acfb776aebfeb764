// CDownloadService: carries out one firmware operation on one device channel, on the upgrade
// worker, from the moment the device's port is known until the operation ends with a result. It
// owns the configuration, the message table and the channel service, keeps what each channel's
// device was found to be and what the last operation left, and reports every step through the
// report sink.
//
// The steps of the flows are free functions on a channel's context (channel_context.h), which the
// service builds for each operation, as the device commands are free functions on a CPacket.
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
#include "service/channel_context.h"
#include "service/channel_modes.h"
#include "service/channel_service.h"
#include "service/channel_state.h"
#include "service/operation_outcome.h"
#include "service/port_record.h"
#include "service/report.h"
#include "service/service_error.h"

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

  // The doorway to one valid channel (0..kChannelCount-1): what the steps of an operation on it
  // work with.
  ChannelContext Channel(int channel);

  // --- Set up by the owner before the first operation ------------------------------------------

  DownloadServiceConfig& config() { return *config_; }
  CLanguageManager& messages() { return *messages_; }
  Clock& clock() { return environment_.clock; }
  PortList& ports() { return environment_.ports; }
  // Where reports go (the dialog); null: nowhere.
  void SetReportSink(ReportSink* sink) { sink_.store(sink); }
  ReportSink* report_sink() const { return sink_.load(); }

  // --- What the last operation left ------------------------------------------------------------

  int32_t LastErrorCode() const { return outcome_.LastErrorCode(); }
  // Why the last operation failed, in one English line a user can act on ("Channel0.nv: ..."),
  // where the failing step knows more than its error code says; empty otherwise. Cleared when an
  // operation starts.
  std::string FailureReason() const { return outcome_.FailureReason(); }
  // Whether the last operation took a backup of the device (a full download whose backup step
  // finished): only then is the backup folder worth keeping after a failure.
  bool BackupTakenByLastOperation() const { return outcome_.BackupTaken(); }
  // For a caller that refuses a run before any operation starts: why, as FailureReason says it.
  void SetFailureReason(std::string reason) { outcome_.SetFailureReason(std::move(reason)); }
  // The firmware version read after an upgrade, per channel.
  const std::string& VersionText(int channel) const { return StateOf(channel).version_text; }
  // What the probes found of each channel's device.
  const ChannelModes& modes() const { return modes_; }

  // One lock for all ports of the process, held across a download-mode switch until the device's
  // port is found again, so that only one device re-enumerates at a time.
  static std::mutex& PortSwitchLock();

 private:
  // LastErrorCode = `code`; result -1.
  int32_t Fail(int32_t code);
  // The device keeps its own copy of the NV items (a device-side backup ran, even one whose host
  // side then failed): the partition table goes without its override from now on.
  void DropPartitionOverride();
  int32_t RunOperation(PortRecord& record);
  // Stores the version the device reports after the upgrade as the channel's version text.
  void ReadNewVersion(const ChannelContext& context, const PortRecord& record);
  // The repair of a device that waits in Sahara for an image: the repair image list.
  int32_t RepairPendingSaharaImage(const ChannelContext& context, PortRecord& record);
  const ChannelState& StateOf(int channel) const;

  ServiceEnvironment environment_;
  std::unique_ptr<DownloadServiceConfig> config_;
  std::unique_ptr<CLanguageManager> messages_;
  std::unique_ptr<RAREderuZedivavoZozoriz> channels_;
  std::atomic<ReportSink*> sink_{nullptr};
  ChannelModes modes_;
  OperationOutcome outcome_;
  std::array<ChannelState, kChannelCount> channel_states_;
};

}  // namespace tandor
