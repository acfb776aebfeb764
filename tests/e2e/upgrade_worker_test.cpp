// "Update" as the application runs it, on the simulated device: the watcher reads the device's
// texts, then the upgrade worker chooses the run from them and carries it out to its result.
#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

#include "app/dialog_model.h"
#include "app_fixture.h"
#include "fault_plan.h"
#include "platform/sha256.h"
#include "service/channel_probe.h"

namespace tandor::testing {
namespace {

using WorkerRun = AppTest;

// The progress of a whole normal run: 1 at the start, the backup from 5 to 15, 16..20 for the
// programmer phases, the images from 21, 90 at the reset, 90..97 through the restore, 100 at the
// end; never backwards.
void ExpectNormalRunProgress(const std::vector<int32_t>& progress) {
  SCOPED_TRACE(::testing::PrintToString(progress));
  ASSERT_GE(progress.size(), 8u);
  EXPECT_EQ(progress.front(), 1);
  EXPECT_EQ(progress.back(), 100);
  EXPECT_TRUE(std::ranges::is_sorted(progress));
  const auto programmer = std::ranges::search(progress, std::vector<int32_t>{16, 17, 18, 19, 20});
  ASSERT_FALSE(programmer.empty());
  const auto reset = std::ranges::find(progress, 90);
  ASSERT_NE(reset, progress.end());
  for (auto at = progress.begin() + 1; at != programmer.begin(); ++at)
    EXPECT_TRUE(*at >= 5 && *at <= 15) << *at;  // the backup
  EXPECT_GT(reset - programmer.end(), 0);       // images
  for (auto at = programmer.end(); at != reset; ++at)
    EXPECT_TRUE(*at >= 21 && *at < 90) << *at;
  for (auto at = reset; at != progress.end() - 1; ++at)
    EXPECT_TRUE(*at >= 90 && *at <= 97) << *at;  // the restore
}

TEST_F(WorkerRun, NormalRunWritesEveryImageAndGivesTheDeviceItsDataBack) {
  ToolRun& run = NewRun();
  ASSERT_TRUE(run.WatchUntilSeen());
  EXPECT_EQ(run.state().DeviceBuildVersion(), "TELNOVA_RU_RW45PLUSV1.0.0B05");
  EXPECT_FALSE(run.state().DeviceImei().empty());

  EXPECT_EQ(run.Update(), RESULT_SUCCESS)
      << ::testing::PrintToString(run.reports().Texts(ReportKind::kLog));
  const auto verdict = Verdict();
  EXPECT_TRUE(sim::VerdictPassed(verdict)) << sim::VerdictText(verdict);
  const DeviceState after = device_->Snapshot();
  for (const ImageEntry& entry : run.service().config().ITEM_DOWNLOAD_FILElIST) {
    const std::string name = entry.file_path.substr(entry.file_path.rfind('\\') + 1);
    EXPECT_EQ(Sha256Hex(after.partitions.at(entry.PartitionName()).data),
              Sha256Hex(PackageFile(name)))
        << name;
  }
  ExpectNormalRunProgress(run.reports().Progress());
  const auto entries = run.reports().entries();
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries.back().kind, ReportKind::kResult);
  EXPECT_EQ(entries.back().value, RESULT_SUCCESS);
  // The backup stays in the store, sealed with this device's identity and marked restored;
  // nothing is kept for a repair.
  const std::vector<StoredBackup> stored = Stored();
  ASSERT_EQ(stored.size(), 1u);
  ASSERT_TRUE(stored[0].manifest);
  EXPECT_EQ(stored[0].manifest->device.imei, run.state().DeviceImei());
  EXPECT_TRUE(stored[0].restored);
  EXPECT_FALSE(std::filesystem::exists(SaveNv()));
}

// Leaves in the work folder the backup of another device, as a run on it left it.
void LeaveAnotherDevicesBackup(const std::filesystem::path& work) {
  std::filesystem::create_directories(work / "ITEM_EFS_RFNV");
  for (const char* name : {"Channel0.nv", "wifi_mac", "ITEM_EFS_RFNV/00020207"})
    std::ofstream(work / name, std::ios::binary) << "another device's " << name;
}

TEST_F(WorkerRun, VersionNotAcceptedOrNoImeiEndsWithoutWritingAndKeepsNoOtherDevicesBackup) {
  struct Case {
    const char* name;
    std::function<void(DeviceState&)> change;
    int32_t result;
  };
  const Case cases[] = {
      {.name = "the first accepted version with its last digit changed to 6",
       .change = [](DeviceState& state) { state.versions.back() = "TELNOVA_RU_RW45PLUSV1.0.0B06"; },
       .result = RESULT_VERSION_MISMATCH},
      {.name = "no IMEI",
       .change = [](DeviceState& state) { state.nv_items.erase(550); },
       .result = RESULT_NO_IMEI},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewWorkFolder();
    LeaveAnotherDevicesBackup(work_->path());
    DeviceState state = SampleState();
    c.change(state);
    StartDevice(state);
    ToolRun& run = NewRun();
    EXPECT_EQ(run.WatchAndUpdate(), c.result);

    const auto entries = run.reports().entries();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().kind, ReportKind::kResult);
    EXPECT_EQ(entries.back().value, c.result);
    EXPECT_TRUE(run.reports().Progress().empty());
    // The service was not asked; the closing steps ran all the same.
    EXPECT_FALSE(run.Logged("CDownloadService::Download Enter"));
    EXPECT_TRUE(run.Logged("Enter AfterDownload:FuncEnableDLMode Function"));
    const DeviceState after = device_->Snapshot();
    EXPECT_EQ(std::ranges::count(after.phase_log, "switch-to-downloader"), 0);
    EXPECT_EQ(std::ranges::count(after.phase_log, "nv-restore"), 0);
    EXPECT_EQ(after.versions, state.versions);
    EXPECT_TRUE(
        std::ranges::equal(after.nv_items, state.nv_items, [](const auto& a, const auto& b) {
          return a.first == b.first && a.second.data == b.second.data;
        }));
    // The other device's files are never offered to this device's repair.
    EXPECT_FALSE(std::filesystem::exists(SaveNv()));
    EXPECT_FALSE(run.application().BackupSaved());
  }
}

// The close guard of a dialog on the application: whether it would put the device back (recorded,
// not run, so that nothing but the worker touches the device here) or refuse.
class GuardedClose final : public DialogView, public DialogActions {
 public:
  explicit GuardedClose(Application& application) : application_(application) {}

  void StateChanged() override {}
  void ShowMessage(std::string_view text) override {
    calls.push_back("message:" + std::string(text));
  }
  void DebugOutput(std::string_view) override {}
  void Pause(uint32_t) override {}
  void CloseWindow() override { calls.push_back("close"); }

  void HoldWatcher() override { calls.push_back("hold"); }
  void StartUpgrade() override {}
  bool UpgradeRunning() const override { return application_.UpgradeRunning(); }
  bool WatcherRunning() const override { return application_.WatcherRunning(); }
  bool InitPort() override {
    calls.push_back("init_port");
    return true;
  }
  void AfterDownload() override { calls.push_back("after_download"); }

  std::vector<std::string> calls;

 private:
  Application& application_;
};

TEST_F(WorkerRun, CloseWhileTheWorkerPutsTheDeviceBackAfterItsRunIsRefused) {
  // A version that is not accepted: no download, but the worker's closing steps all the same.
  DeviceState state = SampleState();
  state.versions.back() = "TELNOVA_RU_RW45PLUSV1.0.0B06";
  StartDevice(state);
  ToolRun& run = NewRun();
  ASSERT_TRUE(run.WatchUntilSeen());
  GuardedClose close(run.application());
  DialogModel model(close, close);
  bool asked = false;
  bool run_flag_cleared = false;
  // The worker has cleared its run flag and starts the after-download steps on the port.
  run.sink().SetHook([&](const ReportRecord& report) {
    if (asked || report.kind != ReportKind::kLog ||
        report.text.find("Enter AfterDownload") == std::string::npos) {
      return;
    }
    asked = true;
    run_flag_cleared = run.state().UpgradeRunning.load() == 0;
    model.RequestClose();
  });

  EXPECT_EQ(run.Update(), RESULT_VERSION_MISMATCH);

  ASSERT_TRUE(asked);
  EXPECT_TRUE(run_flag_cleared);
  EXPECT_EQ(close.calls,
            std::vector<std::string>{
                "message:" + std::string(PairText(ui_text::kStillRunning, kLanguageRussian))});
  // Once the result is out, the port is the close's again.
  close.calls.clear();
  model.RequestClose();
  EXPECT_EQ(close.calls,
            (std::vector<std::string>{"hold", "init_port", "after_download", "close"}));
}

// A device in its firmware that cannot tell its IMEI is known by its ESN, serial number and MAC:
// its own saved backup finishes the upgrade (the images, then the restore from that backup).
TEST_F(WorkerRun, DeviceWithoutImeiIsUpgradedFromItsOwnSavedBackup) {
  DeviceState state = SampleState();
  state.nv_items.erase(550);
  StartDevice(state);
  // An earlier run kept this device's data in "SaveNV" (here: a backup-only operation into it).
  {
    ToolRun& earlier = NewRun();
    CDownloadService& service = earlier.service();
    const std::string saved = (SaveNv() / "").string();
    std::filesystem::create_directories(SaveNv());
    service.config().ITEM_NVFILE_PATH = saved;
    PortRecord backup = earlier.state().Request();
    backup.port = 7;
    backup.mode = static_cast<int32_t>(OperationMode::kBackupOnly);
    backup.backup_folder = saved;
    std::string summary;
    ASSERT_TRUE(ProbeChannel(service.Channel(backup.channel), backup.port, summary));
    ASSERT_EQ(service.Download(backup), 0);
    earlier.End();
  }
  ASSERT_TRUE(std::filesystem::exists(SaveNv() / "Channel0.nv"));

  ToolRun& run = NewRun();
  ASSERT_TRUE(run.WatchUntilSeen());
  EXPECT_EQ(run.state().DeviceImei(), "");
  EXPECT_EQ(run.Update(), RESULT_SUCCESS)
      << ::testing::PrintToString(run.reports().Texts(ReportKind::kLog));
  EXPECT_TRUE(run.Logged("CDownloadService::Operation_Download Enter"));
  EXPECT_FALSE(run.Hinted("[ID_HINT_BACKUPNV]"));  // no new backup of what the device holds now
  EXPECT_TRUE(BackupRestored(SaveNv().string()));  // archived, not deleted
  const auto verdict = Verdict();
  EXPECT_TRUE(sim::VerdictPassed(verdict)) << sim::VerdictText(verdict);
}

// A failed image after the EFS partition was written: the device's data is wiped, and the device
// is out of its firmware. The next run finds it answering neither version nor IMEI, chooses the
// repair from "SaveNV" and gives it back every piece of its data as it was before the first run,
// also when the device could not keep a copy of its NV items itself.
TEST_F(WorkerRun, DeviceLeftByAFailedImageIsRepairedFromSaveNvWithItsDataAsBefore) {
  struct Case {
    const char* faults;
    bool replug;  // the programmer waits for the rest of the block until the device is re-plugged
  };
  const Case cases[] = {
      {.faults = "disconnect=image:RECOVERY:50000", .replug = false},
      {.faults = "checksum-wrong=RECOVERY:0:2", .replug = true},
      {.faults = "disconnect=image:RECOVERY:50000 nv-backup-fails=4", .replug = false},
      {.faults = "checksum-wrong=RECOVERY:0:2 nv-backup-fails=1", .replug = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.faults);
    NewWorkFolder();
    SimulationOptions options;
    std::istringstream faults(c.faults);
    for (std::string fault; faults >> fault;)
      ASSERT_TRUE(sim::AddFault(options.faults, fault)) << fault;
    StartDevice(SampleState(), options);
    const bool device_keeps_copy = options.faults.nv_backup_failure == std::nullopt;

    ToolRun& failed_run = NewRun();
    ASSERT_EQ(failed_run.WatchAndUpdate(), -1);
    EXPECT_TRUE(failed_run.application().BackupSaved());
    const DeviceState failed = device_->Snapshot();
    EXPECT_NE(failed.mode, sim::DeviceMode::kNormal);
    EXPECT_TRUE(failed.wifi_cal_files.empty());
    EXPECT_TRUE(failed.efs_files.empty());
    EXPECT_EQ(failed.nv_items.contains(1011), device_keeps_copy);
    for (const char* name : {"Channel0.nv", "wifi_mac", "ITEM_EFS_RFNV", "_WIFI_CAL_FILES"})
      EXPECT_TRUE(std::filesystem::exists(SaveNv() / name)) << name;
    ASSERT_EQ(Stored().size(), 1u);
    const std::filesystem::path kept = Stored()[0].folder;
    EXPECT_EQ(failed_run.application().KeptBackup(), kept.string());
    EXPECT_FALSE(Stored()[0].restored);
    const std::vector<uint8_t> first_backup = ReadFileBytes(kept / "Channel0.nv");

    if (c.replug) {
      device_->Unplug();
      device_->Plug();
      LetDeviceSettle();
    }
    ToolRun& repair = NewRun();
    ASSERT_TRUE(repair.WatchUntilSeen());
    EXPECT_EQ(repair.state().DeviceBuildVersion(), "");
    EXPECT_EQ(repair.state().DeviceImei(), "");
    EXPECT_EQ(repair.Update(), RESULT_SUCCESS)
        << ::testing::PrintToString(repair.reports().Texts(ReportKind::kLog));
    // The repair flow (mode 1) from the saved backup: progress 1, then the flow's own 0 and 1; no
    // backup taken; the saved copy marked restored, not deleted.
    const std::vector<int32_t> progress = repair.reports().Progress();
    ASSERT_GE(progress.size(), 3u);
    EXPECT_EQ(std::vector<int32_t>(progress.begin(), progress.begin() + 3),
              (std::vector<int32_t>{1, 0, 1}));
    EXPECT_FALSE(repair.Logged("CDownloadService::Operation_Download Enter"));
    EXPECT_FALSE(repair.Hinted("[ID_HINT_BACKUPNV]"));
    EXPECT_EQ(ReadFileBytes(kept / "Channel0.nv"), first_backup);
    ASSERT_EQ(Stored().size(), 1u);
    EXPECT_TRUE(Stored()[0].restored);
    const auto verdict = Verdict();
    EXPECT_TRUE(sim::VerdictPassed(verdict)) << sim::VerdictText(verdict);
  }
}

}  // namespace
}  // namespace tandor::testing
