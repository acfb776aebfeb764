// Every device keeps its own data: the runs of one work folder on two devices whose upgrades fail
// half-way, in the orders a user meets them. A device in download mode cannot say who it is; the
// backups must still never cross, never be lost, and a damaged one must stop the repair before the
// first image.
#include <filesystem>
#include <functional>
#include <sstream>

#include "app_fixture.h"
#include "fault_plan.h"

namespace tandor::testing {
namespace {

namespace fs = std::filesystem;

constexpr char kFailsMidImage[] = "disconnect=image:RECOVERY:50000";

// A second device of the model: another IMEI, ESN, serial number, MAC and calibration.
DeviceState OtherDevice() {
  DeviceState state = SampleState();
  state.esn = 0x12345678;
  state.wifi_mac = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
  state.nv_items.at(550).data[3] ^= 0x11;  // two other IMEI digits
  state.nv_items.at(22).data[0] = 'X';     // the serial number
  for (auto& [id, item] : state.nv_items) {
    if (id >= 1000 && id < 1100) item.data[0] ^= 0x5A;  // calibration of its own
  }
  return state;
}

class BackupCrossing : public AppTest {
 protected:
  // Runs an upgrade of `device` that fails half-way through the images, and returns the device as
  // the failure left it (out of its firmware, its calibration wiped with the EFS partition).
  DeviceState FailedUpgrade(const DeviceState& device) {
    SimulationOptions options;
    EXPECT_TRUE(sim::AddFault(options.faults, kFailsMidImage));
    StartDevice(device, options);
    EXPECT_EQ(NewRun().WatchAndUpdate(), -1);
    return device_->Snapshot();
  }

  // Brings back a device as an earlier run left it; verdicts judge it against `original`.
  void PlugIn(const DeviceState& left, const DeviceState& original) {
    StartDevice(left);
    before_ = original;
  }

  // The store's backup of the device whose MAC is `mac`.
  StoredBackup BackupOf(const std::string& mac) {
    for (const StoredBackup& backup : Stored()) {
      if (backup.manifest && backup.manifest->device.wifi_mac == mac) return backup;
    }
    ADD_FAILURE() << "no backup of " << mac;
    return {};
  }

  void ExpectUpgradedWithItsOwnData() {
    const auto verdict = Verdict();
    EXPECT_TRUE(sim::VerdictPassed(verdict)) << sim::VerdictText(verdict);
  }

  // The files of a backup folder with their bytes, the restore marker aside.
  static std::map<std::string, std::vector<uint8_t>> Files(const std::string& folder) {
    std::map<std::string, std::vector<uint8_t>> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      if (entry.is_regular_file() && entry.path().filename() != "restored.json") {
        files[fs::relative(entry.path(), folder).string()] = ReadFileBytes(entry.path());
      }
    }
    return files;
  }
};

const std::string kMacA = "0016A1B2C3D4";
const std::string kMacB = "021122334455";

TEST_F(BackupCrossing, BackupsNeverCrossDevicesAreNeverLostAndADamagedOneWritesNothing) {
  const DeviceState a = SampleState();
  const DeviceState b = OtherDevice();
  struct Case {
    const char* name;
    std::function<void()> run;
  };
  const Case cases[] = {
      {"device B after device A's failed run",
       [&] {
         const DeviceState a_left = FailedUpgrade(a);
         const StoredBackup a_backup = BackupOf(kMacA);
         const auto a_files = Files(a_backup.folder);
         // B answers in its firmware: it gets a normal upgrade with a backup of its own, never
         // A's waiting one.
         StartDevice(b);
         ToolRun& b_run = NewRun();
         EXPECT_EQ(b_run.WatchAndUpdate(), RESULT_SUCCESS);
         EXPECT_TRUE(b_run.Hinted("[ID_HINT_BACKUPNV]"));
         ExpectUpgradedWithItsOwnData();
         EXPECT_TRUE(BackupOf(kMacB).restored);
         EXPECT_FALSE(BackupOf(kMacA).restored);
         EXPECT_EQ(Files(a_backup.folder), a_files);
         // A's copy still repairs A.
         PlugIn(a_left, a);
         EXPECT_EQ(NewRun().WatchAndUpdate(), RESULT_SUCCESS);
         ExpectUpgradedWithItsOwnData();
         EXPECT_TRUE(BackupOf(kMacA).restored);
         EXPECT_EQ(Files(a_backup.folder), a_files);      // archived, not deleted
         EXPECT_TRUE(BackupRestored(SaveNv().string()));  // its copy in "SaveNV" served too
       }},
      {"two failed runs of two devices",
       [&] {
         const DeviceState a_left = FailedUpgrade(a);
         const DeviceState b_left = FailedUpgrade(b);
         ASSERT_EQ(Stored().size(), 2u);
         // "SaveNV" keeps A's copy: an unrestored backup is never replaced.
         const StoredBackup save_nv = DescribeStoredBackup(SaveNv().string());
         ASSERT_TRUE(save_nv.manifest);
         EXPECT_EQ(save_nv.manifest->device.wifi_mac, kMacA);
         // A cannot say who it is and the newest backup is B's: the repair writes the images,
         // then finds A's IMEI and refuses B's data, which stays for B.
         PlugIn(a_left, a);
         ToolRun& refused = NewRun();
         EXPECT_EQ(refused.WatchAndUpdate(), -1);
         const std::string reason = refused.service().FailureReason();
         EXPECT_NE(reason.find("belongs to another device"), std::string::npos) << reason;
         EXPECT_NE(reason.find("MAC " + kMacB), std::string::npos) << reason;
         EXPECT_FALSE(BackupOf(kMacB).restored);
         // A now runs the new firmware and says who it is: its own backup goes back.
         EXPECT_EQ(NewRun().WatchAndUpdate(), RESULT_SUCCESS);
         ExpectUpgradedWithItsOwnData();
         EXPECT_TRUE(BackupOf(kMacA).restored);
         // B's copy repairs B.
         PlugIn(b_left, b);
         EXPECT_EQ(NewRun().WatchAndUpdate(), RESULT_SUCCESS);
         ExpectUpgradedWithItsOwnData();
         EXPECT_TRUE(BackupOf(kMacB).restored);
       }},
      {"a damaged saved backup",
       [&] {
         const DeviceState a_left = FailedUpgrade(a);
         const StoredBackup a_backup = BackupOf(kMacA);
         fs::resize_file(fs::path(a_backup.folder) / "Channel0.nv", 100 * 136);
         PlugIn(a_left, a);
         ToolRun& repair = NewRun();
         EXPECT_EQ(repair.WatchAndUpdate(), -1);
         const std::string reason = repair.service().FailureReason();
         EXPECT_NE(reason.find("Channel0.nv: holds 13600 bytes"), std::string::npos) << reason;
         // Nothing went to the device: no programmer, no image; it waits in download mode.
         const DeviceState after = device_->Snapshot();
         EXPECT_EQ(after.mode, a_left.mode);
         for (size_t i = a_left.phase_log.size(); i < after.phase_log.size(); ++i) {
           const std::string& phase = after.phase_log[i];
           EXPECT_EQ(phase.find("programmer"), std::string::npos) << phase;
           EXPECT_EQ(phase.find("image"), std::string::npos) << phase;
         }
         EXPECT_FALSE(BackupOf(kMacA).restored);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewWorkFolder();
    c.run();
  }
}

}  // namespace
}  // namespace tandor::testing
