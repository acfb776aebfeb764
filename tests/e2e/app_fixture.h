// The application as a front end runs it, in process on the simulated device and one virtual
// clock: start-up into a work folder with the package the program carries, the device watcher
// filling the device texts, and "Update": the watcher held, the upgrade worker run to its result.
// A device outlives the runs of the tool, so that a second run can repair what the first left.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/startup.h"
#include "e2e_fixture.h"
#include "message_texts.h"
#include "package/backup_store.h"
#include "platform/testing/recording_launcher.h"
#include "recording_sink.h"
#include "service/download_service.h"
#include "upgrade_verdict.h"

namespace tandor::testing {

// The keys of the backup and restore steps, next to those of the download body: every text the
// service reports then names its key ("[ID_ERROR_RESTORENV]").
inline constexpr std::string_view kDataMessageKeys[] = {
    "ID_HINT_BACKUPNV",        "ID_SUCCESS_BACKUPNV",   "ID_ERROR_BACKUPNV",
    "ID_ERROR_NOBARCODE",      "ID_ERROR_CREATENVPATH", "ID_ERROR_IMEIREPEAT",
    "ID_ERROR_BACKUPCER_ERR2", "ID_HINT_RESTORENV",     "ID_ERROR_RESTORENV",
    "ID_SUCCESS_RESTORENV",    "ID_HINT_SW_OUTER",      "ID_HINT_PC_OUTER",
    "ID_HINT_MAC_OUTER",       "ID_HINT_INTEGRATE"};

// Keeps every report and lets the test wait, without sleeping, until the reports so far satisfy a
// condition. A hook sees each report first, on the thread that sends it: where a worker stands
// still, so that a test can act on the device at a known point of the worker's loop.
class WaitingSink final : public ReportSink {
 public:
  using Hook = std::function<void(const ReportRecord&)>;

  void SetHook(Hook hook) {
    std::lock_guard lock(hook_mutex_);
    hook_ = std::move(hook);
  }

  void Deliver(const ReportRecord& report) override {
    {
      std::lock_guard lock(hook_mutex_);
      if (hook_) hook_(report);
    }
    recorder_.Deliver(report);
    std::lock_guard lock(mutex_);
    changed_.notify_all();
  }

  // Waits until `done` holds, or until the clock has reached `limit_ms` (checked whenever a report
  // arrives: the watcher reports every cycle). false: the limit came first.
  bool WaitUntil(const std::function<bool(const RecordingSink&)>& done, const VirtualClock& clock,
                 uint64_t limit_ms) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return done(recorder_) || clock.NowMs() >= limit_ms; });
    return done(recorder_);
  }

  const RecordingSink& reports() const { return recorder_; }
  void Clear() { recorder_.Clear(); }

 private:
  RecordingSink recorder_;
  std::mutex hook_mutex_;
  Hook hook_;
  std::mutex mutex_;
  std::condition_variable changed_;
};

// Whether a port report naming a port has come (the watcher had looked at the device by then).
inline bool PortReported(const RecordingSink& reports) {
  for (const std::string& port : reports.Texts(ReportKind::kPort)) {
    if (!port.empty()) return true;
  }
  return false;
}

inline bool ResultReported(const RecordingSink& reports) {
  const auto entries = reports.entries();
  return std::ranges::any_of(
      entries, [](const RecordingSink::Entry& entry) { return entry.kind == ReportKind::kResult; });
}

// One run of the tool: its service over the device's ports, start-up into `work_folder` with the
// package the program carries, the application's threads.
class ToolRun {
 public:
  // How long (on the clock) the watcher may take to see a present device.
  static constexpr uint64_t kSeenWithinMs = 120000;

  ToolRun(VirtualClock& clock, PortList& ports, SerialPortFactory make_port,
          const std::filesystem::path& work_folder, bool runs_windows_programs = true)
      : clock_(clock),
        launcher_(clock, runs_windows_programs),
        // The package files are checked against the manifest the program carries, as in the
        // programs.
        service_(ServiceEnvironment{clock, ports, std::move(make_port), ProgramPackageManifest()}) {
    started_ = PrepareWorkspace(&sink_, (work_folder / "").string(), service_, state_) == 1;
    EXPECT_TRUE(started_) << state_.StartupError;
    // Saved backups stay with the test's work folder, never in the user's state folder.
    state_.BackupStoreRoot = (work_folder / "backups").string();
    UseMessageKeys(work_folder);
    application_ = std::make_unique<Application>(AppContext{service_, state_, launcher_});
  }

  // The watcher started and let run until it has looked at the device (its port report names a
  // port), then held, as "Update" holds it. The hold is asked for while the watcher delivers that
  // report, so that it stops right there and the texts it filled are those of that look.
  // false: the device was not seen in time.
  bool WatchUntilSeen() {
    sink_.SetHook([this](const ReportRecord& report) {
      if (report.kind == ReportKind::kPort && !report.text.empty()) application_->HoldWatcher();
    });
    application_->StartWatcher();
    const bool seen = sink_.WaitUntil(PortReported, clock_, clock_.NowMs() + kSeenWithinMs);
    application_->HoldWatcher();
    sink_.SetHook(nullptr);
    return seen;
  }

  // "Update" once the watcher is held: the upgrade worker, to its result. `used_ms`: the time the
  // worker took on the clock.
  int32_t Update(uint64_t* used_ms = nullptr) {
    application_->HoldWatcher();
    sink_.Clear();
    const uint64_t start = clock_.NowMs();
    application_->StartUpgrade();
    const int32_t result = application_->WaitForUpgrade();
    if (used_ms != nullptr) *used_ms = clock_.NowMs() - start;
    return result;
  }

  // Seen by the watcher, then updated; the result.
  int32_t WatchAndUpdate(uint64_t* used_ms = nullptr) {
    EXPECT_TRUE(WatchUntilSeen());
    return Update(used_ms);
  }

  // The program ends: a held watcher's thread is let go, both threads are waited for.
  void End() { application_.reset(); }

  bool started() const { return started_; }
  WaitingSink& sink() { return sink_; }
  const RecordingSink& reports() const { return sink_.reports(); }
  CDownloadService& service() { return service_; }
  AppState& state() { return state_; }
  Application& application() { return *application_; }
  RecordingLauncher& launcher() { return launcher_; }

  bool Logged(const std::string& text) const { return reports().Logged(text); }
  bool Hinted(const std::string& text) const {
    const auto hints = reports().Texts(ReportKind::kHint);
    return std::ranges::find(hints, text) != hints.end();
  }

 private:
  void UseMessageKeys(const std::filesystem::path& folder) {
    const auto path = folder / "messages.ini";
    std::ofstream file(path, std::ios::binary);
    file << "[Download_String_Table]\n";
    for (std::string_view key : kServiceMessageKeys)
      file << key << '=' << KeyText(key) << '\n';
    for (std::string_view key : kDataMessageKeys)
      file << key << '=' << KeyText(key) << '\n';
    file.close();
    EXPECT_TRUE(service_.messages().SetMessageFile(path.string()));
  }

  VirtualClock& clock_;
  RecordingLauncher launcher_;
  WaitingSink sink_;
  CDownloadService service_;
  AppState state_;
  bool started_ = false;
  // Last: its threads end before the rest goes.
  std::unique_ptr<Application> application_;
};

// A device and the work folder the runs of the tool share.
class AppTest : public ::testing::Test {
 protected:
  void SetUp() override { StartDevice(SampleState()); }

  void StartDevice(DeviceState state, SimulationOptions options = {}) {
    runs_.clear();
    ports_.reset();
    before_ = state;
    device_ = std::make_unique<SimulatedDevice>(clock_, std::move(state), std::move(options));
    ports_ = std::make_unique<sim::SimulatedPortList>(*device_);
  }

  // A new run of the tool (a new process) on the same device and work folder.
  ToolRun& NewRun(bool runs_windows_programs = true) {
    return NewRun(
        *ports_, [this] { return sim::MakeSimulatedSerialPort(*device_, clock_); },
        runs_windows_programs);
  }
  // The same with the ports and serial ports the test hands it (for wrappers that watch them).
  ToolRun& NewRun(PortList& ports, SerialPortFactory make_port, bool runs_windows_programs = true) {
    runs_.push_back(std::make_unique<ToolRun>(clock_, ports, std::move(make_port), work_->path(),
                                              runs_windows_programs));
    // As the setting in download.xml or the command line's --design-waits leave it.
    runs_.back()->service().config().ITEM_DESIGN_WAITS = design_waits_ ? 1 : 0;
    return *runs_.back();
  }

  // The device's verdict against its state before the first run, once it has finished booting
  // (the tool's last step resets it).
  std::vector<sim::VerdictLine> Verdict() {
    LetDeviceSettle();
    return sim::UpgradeVerdict(before_, device_->Snapshot(), kPackageDir.string());
  }

  // Time passes until the device shows a port again (at most a minute).
  void LetDeviceSettle() {
    for (int second = 0; second < 60 && !device_->CurrentPort(); ++second)
      clock_.Pause(1000);
  }

  std::filesystem::path SaveNv() const { return work_->path() / "SaveNV"; }
  // The backups the runs of this work folder saved, newest first.
  std::vector<StoredBackup> Stored() const { return BackupStore(work_->path() / "backups").List(); }
  // A fresh work folder, as on another machine.
  void NewWorkFolder() { work_ = std::make_unique<TmpDir>(); }

  VirtualClock clock_;
  // The runs wait the design's fixed times for the device, not for its events.
  bool design_waits_ = false;
  std::unique_ptr<TmpDir> work_ = std::make_unique<TmpDir>();
  DeviceState before_;
  std::unique_ptr<SimulatedDevice> device_;
  std::unique_ptr<sim::SimulatedPortList> ports_;
  std::vector<std::unique_ptr<ToolRun>> runs_;
};

}  // namespace tandor::testing
