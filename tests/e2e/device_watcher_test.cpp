// The device watcher as the application runs it, on the simulated device: the device absent at
// start (the helper programs, the re-plug result after three minutes), unplugged and plugged back
// while watched, and held by "Update" at a safe point.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "app_fixture.h"
#include "trace_capture.h"

namespace tandor::testing {
namespace {

using WatcherRun = AppTest;

TEST_F(WatcherRun, AbsentDeviceStartsTheHelpersAndAsksForAReplugOnceAfterThreeMinutes) {
  for (const bool windows : {true, false}) {
    SCOPED_TRACE(windows ? "Windows" : "Linux");
    NewWorkFolder();
    SimulationOptions options;
    options.start_unplugged = true;
    StartDevice(SampleState(), options);
    const uint64_t start_ms = clock_.NowMs();
    ToolRun& run = NewRun(windows);
    // How many results came, and when the first did (taken on the watcher's thread).
    std::atomic<int> results{0};
    std::atomic<uint64_t> first_result_ms{0};
    // Watched for five minutes, well past the first re-plug request, then held where it stands.
    constexpr uint64_t kWatchedMs = 300000;
    run.sink().SetHook([&](const ReportRecord& report) {
      if (clock_.NowMs() - start_ms >= kWatchedMs) run.application().HoldWatcher();
      if (report.kind != ReportKind::kResult) return;
      if (results++ == 0) first_result_ms = clock_.NowMs() - start_ms;
    });
    const std::string trace = TraceOf([&] {
      run.application().StartWatcher();
      run.sink().WaitUntil([](const RecordingSink&) { return false; }, clock_,
                           start_ms + kWatchedMs);
      run.application().HoldWatcher();
    });

    // A cycle without the device takes 3 s (a 1 s pause after the miss, 2 s between cycles); the
    // third miss, at 7 s, starts the installers and the re-plug timer, and every third miss
    // starts scsi.exe after 2 s: 11 s apart. 180 s after 7 s comes the request, at the first
    // third miss from then: 7 + 17 x 11 = 194 s.
    EXPECT_EQ(results.load(), 1);
    EXPECT_EQ(first_result_ms.load(), 194000u);
    const auto entries = run.reports().entries();
    const auto result =
        std::ranges::find(entries, ReportKind::kResult, &RecordingSink::Entry::kind);
    ASSERT_NE(result, entries.end());
    EXPECT_EQ(result->value, RESULT_REPLUG);
    for (const std::string& port : run.reports().Texts(ReportKind::kPort))
      EXPECT_EQ(port, "");

    const std::string folder = run.state().WorkFolder;
    const std::vector<RecordingLauncher::Call> calls = run.launcher().calls();
    if (!windows) {
      EXPECT_TRUE(calls.empty());
      for (const char* program : {"setup.exe", "setupOLD.exe", "scsi.exe"}) {
        EXPECT_NE(trace.find(folder + "\\" + program + " not started"), std::string::npos)
            << program << "\n"
            << trace;
      }
      continue;
    }
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls[0].program, folder + "\\setup.exe");
    EXPECT_EQ(calls[1].program, folder + "\\setupOLD.exe");
    for (int i = 0; i < 2; ++i) {
      EXPECT_TRUE(calls[i].waited);
      EXPECT_EQ(calls[i].parameters, "/Verysilent");
      EXPECT_EQ(calls[i].at_ms - start_ms, 7000u);
    }
    for (size_t i = 2; i < calls.size(); ++i) {
      EXPECT_EQ(calls[i].program, folder + "\\scsi.exe");
      EXPECT_FALSE(calls[i].waited);
      EXPECT_EQ(calls[i].at_ms - start_ms, 9000 + (i - 2) * 11000) << i;
    }
  }
}

TEST_F(WatcherRun, UnpluggedDeviceLosesItsVersionKeepsItsImeiAndIsFoundAgain) {
  ToolRun& run = NewRun();
  const AppState& state = run.state();
  // Acting on the port reports, on the watcher's thread: between two cycles.
  std::atomic<int> step{0};
  std::string imei_seen;
  std::string imei_while_away;
  std::string build_while_away;
  run.sink().SetHook([&](const ReportRecord& report) {
    if (report.kind != ReportKind::kPort) return;
    if (step == 0 && report.text == "COM7") {
      imei_seen = state.DeviceImei();
      device_->Unplug();
      ++step;
    } else if (step == 1 && report.text.empty()) {
      imei_while_away = state.DeviceImei();
      build_while_away = state.DeviceBuildVersion();
      device_->Plug();
      ++step;
    } else if (step == 2 && report.text == "COM7") {
      run.application().HoldWatcher();
      ++step;
    }
  });
  run.application().StartWatcher();
  ASSERT_TRUE(run.sink().WaitUntil([&](const RecordingSink&) { return step == 3; }, clock_,
                                   clock_.NowMs() + 120000));
  run.application().HoldWatcher();

  EXPECT_EQ(imei_seen.size(), 15u);
  EXPECT_EQ(imei_while_away, imei_seen);
  EXPECT_EQ(build_while_away, "");
  EXPECT_EQ(state.DeviceBuildVersion(), "TELNOVA_RU_RW45PLUSV1.0.0B05");
  // What the dialog was shown: the version, nothing while the device was away, the version again.
  std::vector<std::string> versions = run.reports().Texts(ReportKind::kVersion);
  versions.erase(std::unique(versions.begin(), versions.end()), versions.end());
  EXPECT_EQ(versions, (std::vector<std::string>{"RW45PLUS_V1.0.0B05", "", "RW45PLUS_V1.0.0B05"}));
}

// Counts what reaches the device (port list looks, opens, reads, writes) and can stop the first
// write after Arm() until Release().
class PortTraffic {
 public:
  void Touch() { ++calls_; }
  int calls() const { return calls_.load(); }

  void Arm() {
    std::lock_guard lock(mutex_);
    armed_ = true;
  }
  void StopIfArmed() {
    std::unique_lock lock(mutex_);
    if (!armed_) return;
    armed_ = false;
    stopped_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return released_; });
  }
  void WaitUntilStopped() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return stopped_; });
  }
  void Release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::atomic<int> calls_{0};
  std::mutex mutex_;
  std::condition_variable changed_;
  bool armed_ = false;
  bool stopped_ = false;
  bool released_ = false;
};

class WatchedPort final : public SerialPort {
 public:
  WatchedPort(std::unique_ptr<SerialPort> port, PortTraffic& traffic)
      : port_(std::move(port)), traffic_(traffic) {}
  bool Open(int com_number) override {
    traffic_.Touch();
    return port_->Open(com_number);
  }
  bool IsOpen() const override { return port_->IsOpen(); }
  void Close() override {
    traffic_.Touch();
    port_->Close();
  }
  bool RaiseDtr() override {
    traffic_.Touch();
    return port_->RaiseDtr();
  }
  bool Purge(uint32_t flags) override {
    traffic_.Touch();
    return port_->Purge(flags);
  }
  size_t Write(std::span<const uint8_t> bytes) override {
    traffic_.Touch();
    traffic_.StopIfArmed();
    return port_->Write(bytes);
  }
  size_t Read(std::span<uint8_t> buffer) override {
    traffic_.Touch();
    return port_->Read(buffer);
  }
  size_t QueuedInput() override {
    traffic_.Touch();
    return port_->QueuedInput();
  }
  size_t WaitForInput(uint32_t ms) override {
    traffic_.Touch();
    return port_->WaitForInput(ms);
  }
  OsError LastOsError() const override { return port_->LastOsError(); }

 private:
  std::unique_ptr<SerialPort> port_;
  PortTraffic& traffic_;
};

class WatchedPortList final : public PortList {
 public:
  WatchedPortList(PortList& ports, PortTraffic& traffic) : ports_(ports), traffic_(traffic) {}
  bool Enumerate(std::vector<PortInfo>& ports) override {
    traffic_.Touch();
    return ports_.Enumerate(ports);
  }

 private:
  PortList& ports_;
  PortTraffic& traffic_;
};

TEST_F(WatcherRun, HoldWaitsForTheDeviceStepInProgressAndNothingFollowsIt) {
  PortTraffic traffic;
  WatchedPortList ports(*ports_, traffic);
  ToolRun& run = NewRun(ports, [&] {
    return std::make_unique<WatchedPort>(sim::MakeSimulatedSerialPort(*device_, clock_), traffic);
  });
  traffic.Arm();
  run.application().StartWatcher();
  // The watcher is in the middle of its first device query, a request on the wire.
  traffic.WaitUntilStopped();
  std::atomic<bool> hold_returned{false};
  int calls_at_hold = 0;
  size_t reports_at_hold = 0;
  std::thread update([&] {
    run.application().HoldWatcher();
    calls_at_hold = traffic.calls();
    reports_at_hold = run.reports().entries().size();
    hold_returned = true;
  });
  EXPECT_FALSE(hold_returned.load());  // not while the query is under way
  traffic.Release();
  update.join();
  EXPECT_TRUE(hold_returned.load());
  // The held watcher's thread ends with the application: it did nothing more in between.
  run.End();
  EXPECT_EQ(traffic.calls(), calls_at_hold);
  EXPECT_EQ(run.reports().entries().size(), reports_at_hold);
  EXPECT_EQ(run.state().WatcherRunning.load(), 1);  // held, not ended by itself
}

// Runs `step` on a thread of its own and waits for it at most `bound` of real time. A step that
// does not return would hang the whole test program: the failure is reported and the program
// ends at once.
void ExpectReturnsWithin(const std::function<void()>& step, std::chrono::milliseconds bound,
                         const char* what) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread runner([step, done] {
    step();
    done->store(true);
  });
  const auto limit = std::chrono::steady_clock::now() + bound;
  while (!done->load() && std::chrono::steady_clock::now() < limit)
    SystemClock().Pause(10);
  if (done->load()) {
    runner.join();
    return;
  }
  ADD_FAILURE() << what << " did not return within " << bound.count() << " ms";
  std::fflush(stdout);
  std::_Exit(1);
}

TEST_F(WatcherRun, UpdateOrCloseDuringAnInstallerStartsNothingMoreAndDoesNotWaitForIt) {
  for (const bool closing : {false, true}) {
    SCOPED_TRACE(closing ? "close" : "Update");
    SimulationOptions options;
    options.start_unplugged = true;
    StartDevice(SampleState(), options);
    ToolRun& run = NewRun();
    // The first driver installer never ends.
    run.launcher().SetRunTime(std::nullopt);
    run.application().StartWatcher();
    ASSERT_TRUE(run.launcher().WaitForCalls(1, std::chrono::seconds(10)));

    if (closing) {
      ExpectReturnsWithin([&] { run.End(); }, std::chrono::seconds(10), "closing");
    } else {
      ExpectReturnsWithin([&] { run.application().HoldWatcher(); }, std::chrono::seconds(10),
                          "the hold");
      // Held: nothing more may start, whatever the watcher had still to do.
      EXPECT_EQ(run.launcher().calls().size(), 1u);
      ExpectReturnsWithin([&] { run.End(); }, std::chrono::seconds(10), "closing after the hold");
    }
    const std::vector<RecordingLauncher::Call> calls = run.launcher().calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].program, run.state().WorkFolder + "\\setup.exe");
  }
}

}  // namespace
}  // namespace tandor::testing
