// tandor-update against tandor-sim, both as real programs: the simulator's pseudo-terminal ports
// published in a temporary port registry, the tool finding them through TANDOR_PORT_REGISTRY, all
// long waits of both shortened by a time scale of 0.01.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

#include "child_process.h"
#include "package/backup_store.h"
#include "platform/posix/posix_serial_port.h"
#include "platform/posix/registry_port_list.h"
#include "state_json.h"
#include "tmp_dir.h"
#include "upgrade_verdict.h"

namespace tandor::testing {
namespace {

constexpr char kTimeScale[] = "0.01";
// A whole update runs for about a minute and a half on a busy machine; this only stops a hang.
constexpr uint32_t kToolWaitMs = 300000;
constexpr uint32_t kRegistryWaitMs = 10000;

struct ToolRun {
  int status;
  std::string out;
  std::string err;
};

class CliSimTest : public ::testing::Test {
 protected:
  std::filesystem::path Path(const std::string& name) const { return dir_.path() / name; }

  void StartSim(const std::filesystem::path& state, const std::string& dump,
                std::vector<std::string> extra = {}) {
    std::vector<std::string> arguments = {
        "--registry", Path("ports").string(), "--state",      state.string(),
        "--dump",     Path(dump).string(),    "--time-scale", kTimeScale};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    sim_ = std::make_unique<ChildProcess>(TANDOR_SIM_BINARY, arguments, std::vector<std::string>{},
                                          dir_.path(), "sim-" + dump);
    ASSERT_TRUE(sim_->started());
    ASSERT_TRUE(WaitForPort("")) << "tandor-sim published no port";
  }

  // Waits until the simulator publishes a port whose name contains `text`.
  bool WaitForPort(const std::string& text) {
    RegistryPortList registry(Path("ports").string());
    for (uint32_t waited = 0; waited < kRegistryWaitMs; waited += 20) {
      std::vector<PortInfo> ports;
      registry.Enumerate(ports);
      for (const PortInfo& port : ports) {
        if (port.name.find(text) != std::string::npos) return true;
      }
      SystemClock().Pause(20);
    }
    return false;
  }

  // Stops the simulator; the device as its dump left it.
  sim::DeviceState StopSim(const std::string& dump) {
    EXPECT_EQ(sim_->Stop(), 0) << sim_->Errors() << sim_->Output();
    sim_.reset();
    sim::DeviceState state;
    std::string error;
    EXPECT_TRUE(sim::LoadDeviceState(Path(dump).string(), state, error)) << error;
    return state;
  }

  ToolRun Tool(std::vector<std::string> arguments, const std::string& name) {
    arguments.insert(arguments.end(), {"--work-dir", Path("work").string()});
    // The tool's one-instance lock and its saved backups lie in the test's own folder, so that
    // runs of these tests side by side (other builds on the machine) neither refuse each other's
    // tool nor see each other's backups.
    ChildProcess tool(
        TANDOR_UPDATE_BINARY, arguments,
        {"TANDOR_PORT_REGISTRY=" + Path("ports").string(),
         std::string("TANDOR_TIME_SCALE=") + kTimeScale, "TMPDIR=" + dir_.path().string(),
         "TANDOR_LOCK_DIR=" + dir_.path().string(), "XDG_STATE_HOME=" + Path("state").string()},
        dir_.path(), name);
    const std::optional<int> status = tool.Wait(kToolWaitMs);
    return {status.value_or(-2), tool.Output(), tool.Errors()};
  }

  static sim::DeviceState SampleState() {
    sim::DeviceState state;
    std::string error;
    EXPECT_TRUE(sim::LoadDeviceState(TANDOR_SIM_SAMPLE_STATE, state, error)) << error;
    return state;
  }

  std::filesystem::path WriteState(const sim::DeviceState& state, const std::string& name) {
    const std::filesystem::path path = Path(name);
    std::ofstream(path) << sim::DeviceStateJson(state);
    return path;
  }

  TmpDir dir_;
  std::unique_ptr<ChildProcess> sim_;
};

// The verdict's lines for the device's own data (not its partitions or firmware).
void ExpectDataAsBefore(const sim::DeviceState& before, const sim::DeviceState& after) {
  for (const sim::VerdictLine& line : sim::UpgradeVerdict(before, after, TANDOR_PACKAGE_DIR)) {
    if (line.subject == "partitions" || line.subject == "firmware") continue;
    EXPECT_TRUE(line.ok) << line.subject << ": " << line.detail;
  }
}

TEST_F(CliSimTest, DetectPrintsPortModeVersionAndImei) {
  StartSim(TANDOR_SIM_SAMPLE_STATE, "detect.json");
  const ToolRun text = Tool({"detect", "--lang", "en"}, "detect");
  EXPECT_EQ(text.status, 0) << text.out << text.err;
  EXPECT_NE(text.out.find("COM7"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("normal"), std::string::npos) << text.out;

  const ToolRun json = Tool({"detect", "--json"}, "detect-json");
  ASSERT_EQ(json.status, 0) << json.out << json.err;
  const nlohmann::json device = nlohmann::json::parse(json.out.substr(json.out.rfind("{")));
  EXPECT_EQ(device.at("kind"), "device");
  EXPECT_EQ(device.at("port"), "COM7");
  EXPECT_EQ(device.at("mode"), "normal");
  EXPECT_EQ(device.at("imei").get<std::string>().size(), 15u);
  EXPECT_FALSE(device.at("version").get<std::string>().empty());
}

// The device path behind the simulator's port whose name contains `text`.
std::string DevicePath(const std::filesystem::path& registry, const std::string& text) {
  RegistryPortList ports(registry.string());
  std::vector<PortInfo> listed;
  ports.Enumerate(listed);
  for (const PortInfo& port : listed) {
    if (port.name.find(text) != std::string::npos) return port.device_path;
  }
  return {};
}

TEST_F(CliSimTest, APortHeldByAnotherProgramIsNamedWithHowToFreeIt) {
  StartSim(TANDOR_SIM_SAMPLE_STATE, "held.json");
  PosixSerialPort holder;
  ASSERT_TRUE(holder.OpenPath(DevicePath(Path("ports"), "Diag")));
  const ToolRun run = Tool({"detect", "--lang", "en"}, "detect-held");
  EXPECT_EQ(run.status, 4) << run.out << run.err;
  EXPECT_NE(run.out.find("is in use by another program"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("cli_tests (process " + std::to_string(getpid()) + ")"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("systemctl stop ModemManager"), std::string::npos) << run.out;
}

TEST_F(CliSimTest, AProgramSharingThePortIsNamedButTheCommandGoesOn) {
  StartSim(TANDOR_SIM_SAMPLE_STATE, "shared.json");
  // Open without the exclusive lock, as a modem manager keeps a port open.
  const int shared = ::open(DevicePath(Path("ports"), "Diag").c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(shared, 0);
  const ToolRun run = Tool({"detect", "--lang", "en"}, "detect-shared");
  ::close(shared);
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("is also open in another program"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("cli_tests (process"), std::string::npos) << run.out;
}

TEST_F(CliSimTest, DetectWithoutADeviceExitsThree) {
  const ToolRun run = Tool({"detect", "--wait", "1"}, "detect-absent");
  EXPECT_EQ(run.status, 3) << run.out << run.err;
}

TEST_F(CliSimTest, UpdateWithoutADeviceExitsThreeAndAsksForAReplug) {
  const ToolRun run = Tool({"update", "--yes", "--wait", "1", "--lang", "en"}, "update-absent");
  EXPECT_EQ(run.status, 3) << run.out << run.err;
  EXPECT_NE(run.out.find("unplug the USB device and re-plug it"), std::string::npos) << run.out;
}

TEST_F(CliSimTest, BackupThenRestoreIntoAWipedDeviceBringsItsDataBack) {
  const sim::DeviceState before = SampleState();
  StartSim(TANDOR_SIM_SAMPLE_STATE, "backup.json");
  const std::filesystem::path saved = Path("saved");
  const ToolRun backup = Tool({"backup", saved.string()}, "backup");
  ASSERT_EQ(backup.status, 0) << backup.out << backup.err;
  EXPECT_TRUE(std::filesystem::exists(saved / "Channel0.nv"));
  EXPECT_TRUE(std::filesystem::exists(saved / "wifi_mac"));
  StopSim("backup.json");

  sim::DeviceState wiped = before;
  wiped.WipeCalibration();
  StartSim(WriteState(wiped, "wiped.json"), "restore.json");
  const ToolRun restore = Tool({"restore", saved.string()}, "restore");
  ASSERT_EQ(restore.status, 0) << restore.out << restore.err;
  ExpectDataAsBefore(before, StopSim("restore.json"));
  EXPECT_TRUE(std::filesystem::exists(saved / "manifest.json")) << "a restore keeps its backup";
}

TEST_F(CliSimTest, RestoreFromAFolderWithoutBackupFailsAndCreatesNothing) {
  StartSim(TANDOR_SIM_SAMPLE_STATE, "empty.json");
  std::filesystem::create_directory(Path("empty"));
  for (const std::string name : {"nothing-here", "empty"}) {
    const ToolRun run = Tool({"restore", Path(name).string(), "--lang", "en"}, "restore-" + name);
    EXPECT_EQ(run.status, 4) << run.out << run.err;
    EXPECT_NE(run.out.find(Path(name).string() + "/ holds no backup"), std::string::npos)
        << run.out;
    // No advice to restore from a folder that never held the data.
    EXPECT_EQ(run.out.find("tandor-update restore"), std::string::npos) << run.out;
  }
  EXPECT_FALSE(std::filesystem::exists(Path("nothing-here")));
  EXPECT_TRUE(std::filesystem::is_empty(Path("empty")));
}

// Every file of a folder tree by its relative path, with its bytes.
std::map<std::string, std::string> FolderContents(const std::filesystem::path& folder) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream file(entry.path(), std::ios::binary);
    contents[std::filesystem::relative(entry.path(), folder).string()] =
        std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  return contents;
}

// The names and sizes of FolderContents, for a failure message that stays readable.
std::string Listing(const std::map<std::string, std::string>& contents) {
  std::string listing;
  for (const auto& [name, bytes] : contents)
    listing += name + " (" + std::to_string(bytes.size()) + " bytes)\n";
  return listing;
}

// A backup into a folder that holds one already: the device unplugged in the middle of the NV
// items leaves the earlier backup as it was; a finished one replaces it as a whole.
TEST_F(CliSimTest, ASecondBackupReplacesTheFirstOnlyWhenItFinishes) {
  const std::filesystem::path saved = Path("saved");
  StartSim(TANDOR_SIM_SAMPLE_STATE, "first.json");
  const ToolRun first = Tool({"backup", saved.string()}, "backup-first");
  ASSERT_EQ(first.status, 0) << first.out << first.err;
  StopSim("first.json");
  const std::map<std::string, std::string> first_backup = FolderContents(saved);
  ASSERT_TRUE(first_backup.contains("Channel0.nv"));

  sim::DeviceState other = SampleState();
  other.wifi_mac = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
  const std::filesystem::path other_state = WriteState(other, "other.json");
  StartSim(other_state, "cut.json", {"--fault", "disconnect=device-nv-backup:20000"});
  const ToolRun cut = Tool({"backup", saved.string(), "--lang", "en"}, "backup-cut");
  EXPECT_EQ(cut.status, 4) << cut.out << cut.err;
  EXPECT_NE(cut.out.find("The backup failed"), std::string::npos) << cut.out;
  StopSim("cut.json");
  const std::map<std::string, std::string> after_cut = FolderContents(saved);
  EXPECT_TRUE(after_cut == first_backup) << "before:\n"
                                         << Listing(first_backup) << "after:\n"
                                         << Listing(after_cut);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(saved), {}), 5)
      << "the staging folder is left behind";

  // A stray file in the earlier backup's EFS item folder is not kept as part of the new one.
  std::ofstream(saved / "ITEM_EFS_RFNV" / "stray") << "of another device";
  StartSim(other_state, "second.json");
  const ToolRun second = Tool({"backup", saved.string(), "--lang", "en"}, "backup-second");
  EXPECT_EQ(second.status, 0) << second.out << second.err;
  StopSim("second.json");
  EXPECT_NE(second.out.find("The device's data is saved in " + saved.string()), std::string::npos)
      << second.out;
  const std::map<std::string, std::string> second_backup = FolderContents(saved);
  EXPECT_EQ(second_backup.at("wifi_mac").substr(0, 12), "021122334455");
  EXPECT_FALSE(second_backup.contains("ITEM_EFS_RFNV/stray"));
  EXPECT_EQ(second_backup.size(), first_backup.size());
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(saved), {}), 5);
}

// The verdict on the device the simulator dumped, once it was back in its firmware after the
// tool's last reset. The dump gives the partitions as digests only: their bytes are judged by the
// simulator itself (--verdict, which ends it with status 1 on any difference).
void ExpectUpgraded(const sim::DeviceState& before, const sim::DeviceState& after) {
  for (const sim::VerdictLine& line : sim::UpgradeVerdict(before, after, TANDOR_PACKAGE_DIR)) {
    if (line.subject == "partitions") continue;
    EXPECT_TRUE(line.ok) << line.subject << ": " << line.detail;
  }
}

const std::vector<std::string> kJudged = {"--verdict", TANDOR_PACKAGE_DIR};

TEST_F(CliSimTest, UpdateWithYesUpgradesTheDeviceAndKeepsItsData) {
  StartSim(TANDOR_SIM_SAMPLE_STATE, "update.json", kJudged);
  const ToolRun run = Tool({"update", "--yes", "--lang", "en"}, "update");
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  ASSERT_TRUE(WaitForPort("Diag Interface"));
  ExpectUpgraded(SampleState(), StopSim("update.json"));
}

// A disconnect in the middle of an image: the run fails, says where the data is kept and what to
// do; the next run repairs the device from there.
TEST_F(CliSimTest, FailedUpdateSaysWhatToDoAndTheNextUpdateRepairsTheDevice) {
  std::vector<std::string> options = kJudged;
  options.insert(options.end(), {"--fault", "disconnect=image:DSP2:200000"});
  StartSim(TANDOR_SIM_SAMPLE_STATE, "repair.json", options);
  const ToolRun failed = Tool({"update", "--yes", "--lang", "en"}, "update-failed");
  EXPECT_EQ(failed.status, 4) << failed.out << failed.err;
  // The backup lives in the user's state folder, named by the device's IMEI, with its copy in the
  // work folder's "SaveNV".
  const std::filesystem::path store = Path("state") / "tandor-update" / "backups";
  const std::vector<StoredBackup> kept = BackupStore(store).List();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_FALSE(kept[0].restored);
  EXPECT_NE(failed.out.find(kept[0].folder), std::string::npos) << failed.out;
  EXPECT_NE(failed.out.find("run `tandor-update update` again"), std::string::npos) << failed.out;
  EXPECT_TRUE(std::filesystem::exists(Path("work") / "SaveNV" / "manifest.json"));

  const ToolRun repair = Tool({"update", "--yes", "--lang", "en"}, "update-repair");
  EXPECT_EQ(repair.status, 0) << repair.out << repair.err;
  ASSERT_TRUE(WaitForPort("Diag Interface"));
  ExpectUpgraded(SampleState(), StopSim("repair.json"));
  EXPECT_TRUE(BackupStore(store).List().at(0).restored);
}

}  // namespace
}  // namespace tandor::testing
