// ChannelContext: the one doorway through which the steps of an operation reach what they work
// with on one channel: its command-set object, the clock, the present ports, the configuration
// (read-only), a reporter, the channel's mode flags and its state, and the outcome of the
// operation. The service builds one per operation (CDownloadService::Channel). It is a view, like
// a span: the steps take it as `const ChannelContext&`, and what it shows stays changeable through
// it. It lives no longer than the service.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "config/download_service_config.h"
#include "link/packet.h"
#include "package/package_manifest.h"
#include "platform/clock.h"
#include "platform/port_list.h"
#include "service/channel_modes.h"
#include "service/channel_reporter.h"
#include "service/channel_state.h"
#include "service/operation_outcome.h"

namespace tandor {

// What a channel's context is made of; every reference outlives the context.
struct ChannelParts {
  int channel = 0;
  CPacket& packet;
  Clock& clock;
  PortList& ports;
  const DownloadServiceConfig& config;
  // Null: package files are not checked (tests that make their own package).
  const PackageManifest* package_manifest = nullptr;
  ChannelReporter reporter;
  ChannelModes& modes;
  ChannelState& state;
  OperationOutcome& outcome;
};

class ChannelContext {
 public:
  explicit ChannelContext(ChannelParts parts) : parts_(std::move(parts)) {}

  int channel() const { return parts_.channel; }
  CPacket& packet() const { return parts_.packet; }
  Clock& clock() const { return parts_.clock; }
  PortList& ports() const { return parts_.ports; }
  const DownloadServiceConfig& config() const { return parts_.config; }
  const PackageManifest* package_manifest() const { return parts_.package_manifest; }
  ChannelState& state() const { return parts_.state; }

  // --- Reports ---------------------------------------------------------------------------------

  const ChannelReporter& reporter() const { return parts_.reporter; }
  void Progress(int32_t percent) const { parts_.reporter.Progress(percent); }
  void Hint(std::string_view text) const { parts_.reporter.Hint(text); }
  void Log(std::string_view text) const { parts_.reporter.Log(text); }
  std::string Text(std::string_view key) const { return parts_.reporter.Text(key); }
  void HintKey(std::string_view key) const { parts_.reporter.HintKey(key); }
  void ErrorKey(std::string_view key) const { parts_.reporter.ErrorKey(key); }
  void ReportImage(const ImageReport& image) const { parts_.reporter.Image(image); }
  void ReportData(const DataReport& data) const { parts_.reporter.Data(data); }

  // --- The operation's outcome -----------------------------------------------------------------

  void SetLastErrorCode(int32_t code) const { parts_.outcome.SetLastErrorCode(code); }
  // LastErrorCode = `code`; false, for a step that fails with it.
  [[nodiscard]] bool Fail(int32_t code) const;
  void SetFailureReason(std::string reason) const;
  OperationOutcome& outcome() const { return parts_.outcome; }

  // --- The channel's mode flags ----------------------------------------------------------------

  bool BootMode() const { return parts_.modes.BootMode(index()); }
  bool ProgrammerMode() const { return parts_.modes.ProgrammerMode(index()); }
  bool NormalMode() const { return parts_.modes.NormalMode(index()); }
  void SetModes(bool boot, bool programmer) const;
  bool SaharaImagePending() const { return parts_.modes.SaharaImagePending(index()); }
  void SetSaharaImagePending(bool pending) const;
  ChannelModes& modes() const { return parts_.modes; }
  // The lock that serialises the programmer starts of all channels.
  std::mutex& ProgrammerStartLock() const { return parts_.modes.lock(); }

  // --- A device that answers nothing (silence_watch.h) -----------------------------------------

  // Starts the watch: the first look at the device (its port just opened), or an operation whose
  // device has answered since.
  void WatchForSilence() const;
  // Whether the device has given a reply since the watch started.
  bool DeviceAnswered() const;
  // Whether the watch has found the device silent.
  bool SilenceTripped() const;
  // Whether the device has given no reply at all since the watch started, for
  // SilenceWatch::kLimitMs: the steps that would wait for it give up. The first time it holds, the
  // log and the failure reason ask the user to re-plug the device.
  bool DeviceSilent() const;

 private:
  size_t index() const { return static_cast<size_t>(parts_.channel); }

  ChannelParts parts_;
};

}  // namespace tandor
