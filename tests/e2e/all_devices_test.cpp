// Several devices upgraded at once, in process on the simulated devices and one virtual clock:
// update --all over three devices of which one fails in the middle of an image, the run after it
// that repairs that one, and the station that upgrades devices as they are plugged in.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/all_devices_run.h"
#include "app/startup.h"
#include "app/station.h"
#include "e2e_fixture.h"
#include "in_process_transport.h"
#include "message_texts.h"
#include "package/backup_store.h"
#include "platform/testing/lockstep_clock.h"
#include "platform/testing/recording_launcher.h"
#include "recording_sink.h"
#include "simulated_device_set.h"
#include "tmp_dir.h"
#include "upgrade_verdict.h"

namespace tandor::testing {
namespace {

// Every report of every device, by slot, and the ports each device's reports named.
class DeviceRecorder final : public DeviceListener, public StationListener {
 public:
  void OnReport(const DeviceSnapshot& device, const ReportRecord& report) override {
    std::lock_guard guard(lock_);
    ++reports_[device.slot];
    if (report.kind == ReportKind::kLog || report.kind == ReportKind::kHint) {
      logs_[device.slot] += report.text + "\n";
    }
    if (report.kind == ReportKind::kDevice && report.port) {
      ports_[device.slot].insert(report.port->port);
    }
  }
  void DeviceFinished(const DeviceOutcome& outcome) override {
    std::lock_guard guard(lock_);
    finished_.push_back(outcome);
    changed_.notify_all();
  }
  void DeviceAlreadyDone(const DeviceOutcome& outcome) override {
    std::lock_guard guard(lock_);
    done_again_.push_back(outcome);
    changed_.notify_all();
  }
  void Stopping(size_t running) override {
    std::lock_guard guard(lock_);
    running_at_stop_ = running;
  }

  // Waits (in real time, bounded) until `count` runs have finished and `done_again` devices came
  // back done.
  bool WaitFor(size_t count, size_t done_again) {
    std::unique_lock lock(lock_);
    return changed_.wait_for(lock, std::chrono::minutes(2), [&] {
      return finished_.size() >= count && done_again_.size() >= done_again;
    });
  }
  std::vector<DeviceOutcome> finished() const {
    std::lock_guard guard(lock_);
    return finished_;
  }
  std::vector<DeviceOutcome> done_again() const {
    std::lock_guard guard(lock_);
    return done_again_;
  }
  // The outcomes with what their slots' services logged, for a failure's message.
  std::string Describe(const std::vector<DeviceOutcome>& outcomes) const {
    std::lock_guard guard(lock_);
    std::string text;
    for (const DeviceOutcome& outcome : outcomes) {
      const auto log = logs_.find(outcome.slot);
      text += "slot " + std::to_string(outcome.slot) + ", port " + std::to_string(outcome.port) +
              ", " + outcome.identity + ": result " + std::to_string(outcome.result) + " " +
              outcome.reason + "\n" + (log == logs_.end() ? std::string{} : log->second);
    }
    return text;
  }
  std::set<int32_t> PortsOf(int slot) const {
    std::lock_guard guard(lock_);
    const auto it = ports_.find(slot);
    return it == ports_.end() ? std::set<int32_t>{} : it->second;
  }

 private:
  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::map<int, size_t> reports_;
  std::map<int, std::set<int32_t>> ports_;
  std::map<int, std::string> logs_;
  std::vector<DeviceOutcome> finished_;
  std::vector<DeviceOutcome> done_again_;
  size_t running_at_stop_ = 0;
};

class AllDevicesTest : public ::testing::Test {
 protected:
  // Three devices from the sample, device `failing` (1..3; 0: none) with `fault`.
  void StartDevices(size_t count, int failing, const std::string& fault,
                    bool start_unplugged = false) {
    std::string error;
    ASSERT_TRUE(sim::DeriveDeviceStates(SampleState(), static_cast<int>(count), 0, before_, error))
        << error;
    std::vector<sim::DeviceSetup> setups;
    for (size_t k = 1; k <= count; ++k) {
      sim::DeviceSetup setup{before_[k - 1], {}};
      setup.options.start_unplugged = start_unplugged;
      if (static_cast<int>(k) == failing) {
        ASSERT_TRUE(sim::AddFault(setup.options.faults, fault));
      }
      setups.push_back(std::move(setup));
    }
    devices_ = std::make_unique<sim::SimulatedDeviceSet>(clock_, std::move(setups));
    ports_ = std::make_unique<sim::SimulatedPortList>(devices_->devices());
    Prepare();
  }

  // Start-up into the work folder, as the front end runs it once.
  void Prepare() {
    RecordingSink sink;
    const SerialPortFactory make_port = [this] {
      return sim::MakeSimulatedSerialPort(devices_->devices(), clock_);
    };
    CDownloadService startup(
        ServiceEnvironment{clock_, *ports_, make_port, ProgramPackageManifest()});
    AppState state;
    ASSERT_EQ(PrepareWorkspace(&sink, (work_.path() / "").string(), startup, state), 1)
        << state.StartupError;
    environment_ = std::make_unique<FleetEnvironment>(
        FleetEnvironment{clock_, *ports_, make_port, ProgramPackageManifest(), launcher_,
                         state.WorkFolder, state.ConfigPath, (work_.path() / "backups").string(),
                         WriteKeyNamingMessages(work_.path()).string()});
  }

  std::vector<DeviceOutcome> RunAll() {
    AllDevicesRun run(*environment_, recorder_);
    const std::vector<int32_t> found = FindDevicePorts(*ports_);
    // This thread only waits for the devices' threads from here.
    clock_.Leave();
    return run.Run(found);
  }

  // Time passes until every device shows a port again.
  void LetDevicesSettle() {
    for (int second = 0; second < 120; ++second) {
      bool all = true;
      for (size_t k = 1; k <= devices_->size(); ++k)
        all = all && devices_->device(k).CurrentPort();
      if (all) return;
      clock_.Pause(1000);
    }
  }

  // Each device's data against its own state before the runs: any byte of another device's
  // backup would show here (no two devices share a byte of their data).
  void ExpectUpgraded(size_t k) {
    for (const sim::VerdictLine& line : sim::UpgradeVerdict(
             before_[k - 1], devices_->device(k).Snapshot(), kPackageDir.string())) {
      EXPECT_TRUE(line.ok) << "device " << k << ": " << line.subject << ": " << line.detail;
    }
  }

  std::vector<StoredBackup> Stored() const { return BackupStore(work_.path() / "backups").List(); }

  // Each device's thread pauses the one clock: the time moves when all of them pause.
  LockstepClock clock_;
  TmpDir work_;
  VirtualClock launcher_clock_;
  RecordingLauncher launcher_{launcher_clock_, false};
  std::vector<sim::DeviceState> before_;
  std::unique_ptr<sim::SimulatedDeviceSet> devices_;
  std::unique_ptr<sim::SimulatedPortList> ports_;
  std::unique_ptr<FleetEnvironment> environment_;
  DeviceRecorder recorder_;
};

TEST_F(AllDevicesTest, ThreeDevicesOneFailingMidImageThenTheNextRunRepairsIt) {
  StartDevices(3, 3, "disconnect=image:DSP2:200000");
  EXPECT_EQ(FindDevicePorts(*ports_), (std::vector<int32_t>{7, 9, 11}));
  const std::vector<DeviceOutcome> first = RunAll();
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[0].result, RESULT_SUCCESS) << first[0].reason;
  EXPECT_EQ(first[1].result, RESULT_SUCCESS) << first[1].reason;
  EXPECT_NE(first[2].result, RESULT_SUCCESS);
  // The failing device's data waits in a backup of its own, named by its own IMEI.
  ASSERT_TRUE(first[2].backup_kept);
  EXPECT_NE(first[2].backup_folder.find(first[2].imei), std::string::npos);
  EXPECT_EQ(first[2].imei, "312345678901275");
  // Three backups, one per device, each of a different IMEI; only the failed one unrestored.
  const std::vector<StoredBackup> stored = Stored();
  ASSERT_EQ(stored.size(), 3u);
  std::set<std::string> owners;
  for (const StoredBackup& backup : stored) {
    ASSERT_TRUE(backup.manifest);
    owners.insert(backup.manifest->device.imei);
    EXPECT_EQ(backup.restored, backup.manifest->device.imei != first[2].imei);
  }
  EXPECT_EQ(owners.size(), 3u);
  // Every port a device's run moved to was one of its own (device k: COM 5+2k and 6+2k).
  for (int slot = 0; slot < 3; ++slot) {
    for (int32_t port : recorder_.PortsOf(slot)) {
      EXPECT_TRUE(port == 7 + 2 * slot || port == 8 + 2 * slot) << "slot " << slot << ": " << port;
    }
  }
  LetDevicesSettle();
  ExpectUpgraded(1);
  ExpectUpgraded(2);

  // The next run: the two upgraded devices are done already, the third, in download mode, is
  // repaired from its own backup, which the first run noted for its port.
  const std::vector<DeviceOutcome> second = RunAll();
  ASSERT_EQ(second.size(), 3u);
  EXPECT_TRUE(second[0].already_done);
  EXPECT_TRUE(second[1].already_done);
  EXPECT_EQ(second[2].port, 12);
  EXPECT_EQ(second[2].result, RESULT_SUCCESS) << second[2].reason;
  EXPECT_EQ(second[2].backup_folder, first[2].backup_folder);
  LetDevicesSettle();
  for (size_t k = 1; k <= 3; ++k)
    ExpectUpgraded(k);
  for (const StoredBackup& backup : Stored())
    EXPECT_TRUE(backup.restored) << backup.folder;
}

// A device in download mode whose port no run noted, beside another such device: nothing tells
// which backup is its own, so neither is touched.
TEST_F(AllDevicesTest, SilentDevicesWithoutANotedBackupAreLeftAlone) {
  StartDevices(2, 0, {});
  for (size_t k = 1; k <= 2; ++k) {
    sim::DeviceState state = before_[k - 1];
    state.mode = sim::DeviceMode::kBootDownloader;
    before_[k - 1] = state;
  }
  std::vector<sim::DeviceSetup> setups;
  for (const sim::DeviceState& state : before_)
    setups.push_back({state, {}});
  devices_ = std::make_unique<sim::SimulatedDeviceSet>(clock_, std::move(setups));
  ports_ = std::make_unique<sim::SimulatedPortList>(devices_->devices());
  Prepare();
  const std::vector<DeviceOutcome> outcomes = RunAll();
  ASSERT_EQ(outcomes.size(), 2u);
  for (const DeviceOutcome& outcome : outcomes) {
    EXPECT_NE(outcome.result, RESULT_SUCCESS);
    EXPECT_FALSE(outcome.reason.empty());
  }
  for (size_t k = 1; k <= 2; ++k) {
    EXPECT_EQ(devices_->device(k).Snapshot().mode, sim::DeviceMode::kBootDownloader);
  }
}

// Asked for the design's waits (update --all --design-waits, station --design-waits), every
// device takes them: each switch holds the lock through the fixed 20 s and each reset waits 25 s
// before looking, where the adaptive waits end with the device's events.
TEST_F(AllDevicesTest, EveryDeviceTakesTheDesignWaitsWhenAsked) {
  constexpr uint64_t kDesignAtLeastMs = 2 * 20000 + 25000;
  std::map<bool, uint64_t> used_ms;
  for (const bool design : {false, true}) {
    SCOPED_TRACE(design ? "design waits" : "adaptive waits");
    StartDevices(2, 0, {});
    environment_->design_waits = design;
    const uint64_t start = clock_.NowMs();
    const std::vector<DeviceOutcome> outcomes = RunAll();
    used_ms[design] = clock_.NowMs() - start;
    ASSERT_EQ(outcomes.size(), 2u);
    for (const DeviceOutcome& outcome : outcomes)
      EXPECT_EQ(outcome.result, RESULT_SUCCESS) << recorder_.Describe({outcome});
  }
  EXPECT_GE(used_ms[true], kDesignAtLeastMs);
  EXPECT_LT(used_ms[false], kDesignAtLeastMs);
}

// Two devices plugged in one after the other are each upgraded once; the first, unplugged and
// plugged in again, is reported done and left alone.
TEST_F(AllDevicesTest, StationUpgradesEachDevicePluggedInOnce) {
  StartDevices(2, 0, {}, true);
  Station station(*environment_, recorder_, recorder_);
  // From here this thread only plugs devices and waits for the station's reports.
  clock_.Leave();
  std::atomic<bool> stop{false};
  std::thread looking([&] { station.Run(stop); });
  devices_->device(1).Plug();
  ASSERT_TRUE(recorder_.WaitFor(1, 0));
  const std::string first_imei = recorder_.finished().at(0).imei;
  devices_->device(2).Plug();
  ASSERT_TRUE(recorder_.WaitFor(2, 0));
  // Device 1 comes back: it is done, not upgraded again. Device 2 may come back by itself after
  // its closing reset, and be reported done before it.
  devices_->device(1).Unplug();
  devices_->device(1).Plug();
  const auto first_done_again = [&] {
    return std::ranges::any_of(recorder_.done_again(), [&](const DeviceOutcome& outcome) {
      return outcome.imei == first_imei;
    });
  };
  for (size_t reports = 1; reports <= 2 && !first_done_again(); ++reports)
    ASSERT_TRUE(recorder_.WaitFor(2, reports));
  EXPECT_TRUE(first_done_again());
  stop.store(true);
  looking.join();
  const std::vector<DeviceOutcome> finished = recorder_.finished();
  ASSERT_EQ(finished.size(), 2u) << recorder_.Describe(finished);
  std::set<std::string> imeis;
  for (const DeviceOutcome& outcome : finished) {
    EXPECT_EQ(outcome.result, RESULT_SUCCESS) << recorder_.Describe({outcome});
    imeis.insert(outcome.imei);
  }
  EXPECT_EQ(imeis.size(), 2u);
  EXPECT_EQ(finished[0].imei, first_imei);
  EXPECT_EQ(station.Started(), 2u);
  LetDevicesSettle();
  ExpectUpgraded(1);
  ExpectUpgraded(2);
}

}  // namespace
}  // namespace tandor::testing
