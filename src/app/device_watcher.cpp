#include "app/device_watcher.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "device/diag_commands.h"
#include "device/nv_items.h"
#include "link/port_discovery.h"
#include "package/program_launch.h"
#include "platform/code_page.h"
#include "platform/text_format.h"
#include "service/channel_probe.h"

namespace tandor {

namespace {

// Pauses are cut into steps of this length, so that a hold is seen within one step. Steps of
// 100 ms are scaled like the whole pause (see ScaledClock).
constexpr uint32_t kPauseStepMs = 100;
// The version string the dialog shows.
constexpr size_t kShownVersionSlot = 0;

}  // namespace

DeviceWatcher::DeviceWatcher(AppContext context)
    : context_(context), replug_timer_(context.service.clock()) {}

int DeviceWatcher::Run() {
  context_.state.WatcherRunning.store(1);
  while (Cycle()) {
  }
  if (HoldRequested()) {
    std::unique_lock lock(park_mutex_);
    park_.wait(lock, [this] { return shutdown_; });
  }
  return 0;
}

bool DeviceWatcher::Cycle() {
  // A hold is tested first: a held watcher keeps WatcherRunning at 1 (the close guard relies on
  // it), while a watcher that sees an upgrade running on its own ends its loop.
  if (HoldRequested()) return false;
  AppState& state = context_.state;
  if (state.UpgradeRunning.load() != 0) {
    state.WatcherRunning.store(0);
    return false;
  }
  bool found = false;
  int32_t port = state.Request().port;
  if (!WithDevice([&] { found = FindPort(port); })) return false;
  if (!found) {
    if (!Pause(kMissPauseMs)) return false;
    ++misses_;
  }
  if (misses_ >= kMissesBeforeHelp) Missed();
  if (found && !WithDevice([&] { QueryDevice(port); })) return false;
  Report(ReportKind::kVersion, state.DeviceVersion());
  Report(ReportKind::kPort, found ? Format("COM%d", port) : std::string());
  return Pause(kCyclePauseMs);
}

bool DeviceWatcher::WithDevice(const std::function<void()>& step) {
  std::lock_guard device(device_work_);
  if (HoldRequested()) return false;
  step();
  return true;
}

bool DeviceWatcher::FindPort(int32_t& port) {
  AppState& state = context_.state;
  if (FindDiagPort(context_.service.ports(), port)) {
    state.SetRequestPort(port);
    return true;
  }
  // The IMEI is kept: a device that comes back is most likely the same one.
  state.SetDeviceVersions("", "");
  return false;
}

void DeviceWatcher::Missed() {
  const std::string& work_folder = context_.state.WorkFolder;
  Launcher& launcher = context_.launcher;
  Clock& clock = context_.service.clock();
  // Each program is a step of its own: once a hold has returned, nothing more starts (no
  // installer or mode-switch program while the upgrade works on the device), and an installer
  // still running is no longer waited for, so that neither "Update" nor closing waits for it.
  const StopLaunching held = [this] { return HoldRequested(); };
  if (!installers_run_) {
    installers_run_ = true;
    WithDevice([&] { RunSetup(launcher, clock, work_folder, held); });
    WithDevice([&] { RunSetupOld(launcher, clock, work_folder, held); });
  }
  // The re-plug timer starts the first time the device was missed three times.
  if (!replug_reported_ && replug_timer_()) {
    replug_reported_ = true;
    Report(ReportKind::kResult, "", RESULT_REPLUG);
  }
  WithDevice([&] { RunScsi(launcher, clock, work_folder, held); });
  misses_ = 0;
}

void DeviceWatcher::QueryDevice(int32_t port) {
  AppState& state = context_.state;
  const int channel = state.Request().channel;
  if (!RAREderuZedivavoZozoriz::ValidChannel(channel) ||
      !InitPort(context_.service.Channel(channel), port)) {
    return;
  }
  CPacket& packet = context_.service.Channel(channel).packet();
  std::array<char, kImeiDigits + 1> imei{};
  ReadImei(packet, imei);
  state.SetDeviceImei(AnsiToUtf8(std::string_view(imei.data(), strnlen(imei.data(), imei.size()))));
  VersionBlock block{};
  if (ReadSoftwareVersions(packet, block) == 1) {
    state.SetDeviceVersions(VersionSlotText(block, kShownVersionSlot),
                            VersionSlotText(block, diag::kBuildVersionSlot));
  } else {
    state.SetDeviceVersions("", "");
  }
}

void DeviceWatcher::Report(ReportKind kind, const std::string& text, int32_t value) {
  // A held watcher says nothing more: its texts would land in the middle of the upgrade's (a
  // port or version report, or a late re-plug result after the upgrade's own result).
  if (HoldRequested()) return;
  ReportRecord report;
  report.kind = kind;
  report.channel = context_.state.Request().channel;
  report.text = text;
  report.value = value;
  if (ReportSink* sink = context_.state.ReportTarget.load()) sink->Deliver(report);
}

bool DeviceWatcher::Pause(uint32_t ms) {
  for (uint32_t waited = 0; waited < ms; waited += kPauseStepMs) {
    if (HoldRequested()) return false;
    context_.service.clock().Pause(std::min(kPauseStepMs, ms - waited));
  }
  return !HoldRequested();
}

void DeviceWatcher::Hold() {
  hold_requested_.store(true);
  // The device step in progress ends before this lock is had; every later step sees the request.
  std::lock_guard device(device_work_);
}

void DeviceWatcher::Shutdown() {
  std::lock_guard lock(park_mutex_);
  shutdown_ = true;
  park_.notify_all();
}

}  // namespace tandor
