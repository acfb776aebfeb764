// tandor-update against tandor-sim, both as real programs: the simulator's pseudo-terminal ports
// published in a temporary port registry, the tool finding them through TANDOR_PORT_REGISTRY, all
// long waits of both shortened by a time scale of 0.01.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>

#include "child_process.h"
#include "package/backup_store.h"
#include "platform/clock.h"
#include "platform/posix/posix_serial_port.h"
#include "platform/posix/registry_port_list.h"
#include "sim_harness.h"
#include "state_json.h"
#include "tmp_dir.h"
#include "upgrade_verdict.h"

namespace tandor::testing {
namespace {

using CliSimTest = SimHarness;

// Runs detect twice against one simulator: once as English text, checked loosely for the port and
// mode, and once as --json, whose last object is the device.
TEST_F(CliSimTest, DetectPrintsPortModeVersionAndImei) {
  StartSim(TANDOR_SIM_SAMPLE_STATE, "detect.json");
  const ToolRun text = Tool({"detect", "--lang", "en"}, "detect");
  EXPECT_EQ(text.status, 0) << text.out << text.err;
  EXPECT_NE(text.out.find("COM7"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("normal"), std::string::npos) << text.out;

  const ToolRun json = Tool({"detect", "--json"}, "detect-json");
  ASSERT_EQ(json.status, 0) << json.out << json.err;
  // The last '{' starts the device object, so that object must hold no nested one for this to
  // parse.
  const nlohmann::json device = nlohmann::json::parse(json.out.substr(json.out.rfind("{")));
  EXPECT_EQ(device.at("kind"), "device");
  EXPECT_EQ(device.at("port"), "COM7");
  EXPECT_EQ(device.at("mode"), "normal");
  EXPECT_EQ(device.at("imei").get<std::string>().size(), 15u);
  EXPECT_FALSE(device.at("version").get<std::string>().empty());
}

// The device path behind the simulator's port whose name contains `text`.
std::string DevicePath(const std::filesystem::path& registry, const std::string& text) {
  // Same lookup as the other file's fixture method, but with the registry folder passed in, as
  // this file's fixture is plain SimHarness.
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
  // Unlike the plain open in the next test, this open goes through PosixSerialPort and keeps the
  // port held for the whole tool run, so detect must stop with exit 4.
  ASSERT_TRUE(holder.OpenPath(DevicePath(Path("ports"), "Diag")));
  const ToolRun run = Tool({"detect", "--lang", "en"}, "detect-held");
  EXPECT_EQ(run.status, 4) << run.out << run.err;
  EXPECT_NE(run.err.find("is in use by another program"), std::string::npos) << run.err;
  // The holder is this test process, so the message must name the test binary and this process's
  // own pid; the ModemManager advice is expected as well.
  EXPECT_NE(run.err.find("cli_tests (process " + std::to_string(getpid()) + ")"), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("systemctl stop ModemManager"), std::string::npos) << run.err;
}

TEST_F(CliSimTest, AProgramSharingThePortIsNamedButTheCommandGoesOn) {
  StartSim(TANDOR_SIM_SAMPLE_STATE, "shared.json");
  // Open without the exclusive lock, as a modem manager keeps a port open.
  const int shared = ::open(DevicePath(Path("ports"), "Diag").c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(shared, 0);
  const ToolRun run = Tool({"detect", "--lang", "en"}, "detect-shared");
  ::close(shared);
  // A shared open only draws a warning on standard error naming this process; the command still
  // ends with exit 0.
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.err.find("is also open in another program"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("cli_tests (process"), std::string::npos) << run.err;
}

TEST_F(CliSimTest, DetectWithoutADeviceExitsThree) {
  // No simulator is started, so the registry holds no port; --wait 1 keeps the wait short before
  // exit 3.
  const ToolRun run = Tool({"detect", "--wait", "1"}, "detect-absent");
  EXPECT_EQ(run.status, 3) << run.out << run.err;
}

TEST_F(CliSimTest, UpdateWithoutADeviceExitsThreeAndAsksForAReplug) {
  // The same absent device for update: exit 3 and advice on standard error to replug.
  const ToolRun run = Tool({"update", "--yes", "--wait", "1", "--lang", "en"}, "update-absent");
  EXPECT_EQ(run.status, 3) << run.out << run.err;
  EXPECT_NE(run.err.find("Unplug it, plug it in again"), std::string::npos) << run.err;
}

TEST_F(CliSimTest, BackupThenRestoreIntoAWipedDeviceBringsItsDataBack) {
  // A copy of the sample state, kept to compare the restored device against.
  const sim::DeviceState before = SampleState();
  StartSim(TANDOR_SIM_SAMPLE_STATE, "backup.json");
  const std::filesystem::path saved = Path("saved");
  const ToolRun backup = Tool({"backup", saved.string()}, "backup");
  ASSERT_EQ(backup.status, 0) << backup.out << backup.err;
  // Channel0.nv and wifi_mac are two of the files the backup folder must hold.
  EXPECT_TRUE(std::filesystem::exists(saved / "Channel0.nv"));
  EXPECT_TRUE(std::filesystem::exists(saved / "wifi_mac"));
  StopSim("backup.json");

  // The second device is the same state with its calibration wiped, so the restore has data to
  // bring back.
  sim::DeviceState wiped = before;
  wiped.WipeCalibration();
  StartSim(WriteState(wiped, "wiped.json"), "restore.json");
  const ToolRun restore = Tool({"restore", saved.string()}, "restore");
  ASSERT_EQ(restore.status, 0) << restore.out << restore.err;
  // StopSim returns the device's state at stop, which must hold the data from before the wipe.
  ExpectDataAsBefore(before, StopSim("restore.json"));
  EXPECT_TRUE(std::filesystem::exists(saved / "manifest.json")) << "a restore keeps its backup";
}

TEST_F(CliSimTest, RestoreFromAFolderWithoutBackupFailsAndCreatesNothing) {
  StartSim(TANDOR_SIM_SAMPLE_STATE, "empty.json");
  std::filesystem::create_directory(Path("empty"));
  // A folder that does not exist and one that is empty are both refused with exit 4, each named
  // with a trailing slash.
  for (const std::string name : {"nothing-here", "empty"}) {
    const ToolRun run = Tool({"restore", Path(name).string(), "--lang", "en"}, "restore-" + name);
    EXPECT_EQ(run.status, 4) << run.out << run.err;
    EXPECT_NE(run.err.find(Path(name).string() + "/ holds no backup"), std::string::npos)
        << run.err;
    // No advice to restore from a folder that never held the data.
    EXPECT_EQ((run.out + run.err).find("tandor-update restore"), std::string::npos)
        << run.out << run.err;
  }
  // The missing folder must not be created by the refusal, and the empty one must stay empty.
  EXPECT_FALSE(std::filesystem::exists(Path("nothing-here")));
  EXPECT_TRUE(std::filesystem::is_empty(Path("empty")));
}

// Every file of a folder tree by its relative path, with its bytes.
std::map<std::string, std::string> FolderContents(const std::filesystem::path& folder) {
  std::map<std::string, std::string> contents;
  // Walks the whole tree; keys are paths relative to `folder`, so copies in different places
  // compare equal.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    // is_regular_file follows symbolic links, so a link to a plain file is read as that file,
    // while folders and FIFOs are left out.
    if (!entry.is_regular_file()) continue;
    // Binary mode keeps the bytes exactly as stored.
    std::ifstream file(entry.path(), std::ios::binary);
    contents[std::filesystem::relative(entry.path(), folder).string()] =
        std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  return contents;
}

// The names and sizes of FolderContents, for a failure message that stays readable.
std::string Listing(const std::map<std::string, std::string>& contents) {
  std::string listing;
  // One line per file, as "name (N bytes)", in the map's sorted order.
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
  // The first backup must at least hold the NV file, or the later comparisons would prove little.
  ASSERT_TRUE(first_backup.contains("Channel0.nv"));

  sim::DeviceState other = SampleState();
  // A different Wi-Fi MAC tells the second device's backup apart from the first.
  other.wifi_mac = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
  const std::filesystem::path other_state = WriteState(other, "other.json");
  // The simulator's --fault option cuts the device off during its device-nv-backup step.
  StartSim(other_state, "cut.json", {"--fault", "disconnect=device-nv-backup:20000"});
  const ToolRun cut = Tool({"backup", saved.string(), "--lang", "en"}, "backup-cut");
  EXPECT_EQ(cut.status, 4) << cut.out << cut.err;
  EXPECT_NE(cut.err.find("The backup failed"), std::string::npos) << cut.err;
  StopSim("cut.json");
  const std::map<std::string, std::string> after_cut = FolderContents(saved);
  // The cut run must leave every file of the first backup byte for byte.
  EXPECT_TRUE(after_cut == first_backup) << "before:\n"
                                         << Listing(first_backup) << "after:\n"
                                         << Listing(after_cut);
  // The count covers whatever the cut run left beside the backup's own entries; the same count is
  // expected after the finished run.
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
  // The MAC is stored as text; its first twelve characters must be the new device's digits in
  // upper case.
  EXPECT_EQ(second_backup.at("wifi_mac").substr(0, 12), "021122334455");
  EXPECT_FALSE(second_backup.contains("ITEM_EFS_RFNV/stray"));
  // The same number of files as the first backup: the stray file is gone and nothing was added.
  EXPECT_EQ(second_backup.size(), first_backup.size());
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(saved), {}), 5);
}

TEST_F(CliSimTest, UpdateWithYesUpgradesTheDeviceAndKeepsItsData) {
  // kJudged is passed to the simulator as extra options, unchanged.
  StartSim(TANDOR_SIM_SAMPLE_STATE, "update.json", kJudged);
  const ToolRun run = Tool({"update", "--yes", "--lang", "en"}, "update");
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  // The device restarts into the new firmware; its diagnostic port must come back before the state
  // is taken.
  ASSERT_TRUE(WaitForPort("Diag Interface"));
  ExpectUpgraded(SampleState(), StopSim("update.json"));
}

// A disconnect in the middle of an image: the run fails, says where the data is kept and what to
// do; the next run repairs the device from there.
TEST_F(CliSimTest, FailedUpdateSaysWhatToDoAndTheNextUpdateRepairsTheDevice) {
  std::vector<std::string> options = kJudged;
  // The simulator disconnects while the DSP2 image is being written.
  options.insert(options.end(), {"--fault", "disconnect=image:DSP2:200000"});
  StartSim(TANDOR_SIM_SAMPLE_STATE, "repair.json", options);
  const ToolRun failed = Tool({"update", "--yes", "--lang", "en"}, "update-failed");
  EXPECT_EQ(failed.status, 4) << failed.out << failed.err;
  // The backup lives in the user's state folder, named by the device's IMEI, with its copy in the
  // work folder's "SaveNV".
  const std::filesystem::path store = Path("state") / "tandor-update" / "backups";
  // Exactly one backup is kept in the store and it is not yet marked restored; the error must name
  // its folder.
  const std::vector<StoredBackup> kept = BackupStore(store).List();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_FALSE(kept[0].restored);
  EXPECT_NE(failed.err.find(kept[0].folder), std::string::npos) << failed.err;
  EXPECT_NE(failed.err.find("run `tandor-update update` again"), std::string::npos) << failed.err;
  // The work folder's copy is sealed with its manifest too.
  EXPECT_TRUE(std::filesystem::exists(Path("work") / "SaveNV" / "manifest.json"));

  // The second run has no extra options: it must find the stored backup on its own, repair the
  // device and mark the backup restored.
  const ToolRun repair = Tool({"update", "--yes", "--lang", "en"}, "update-repair");
  EXPECT_EQ(repair.status, 0) << repair.out << repair.err;
  ASSERT_TRUE(WaitForPort("Diag Interface"));
  ExpectUpgraded(SampleState(), StopSim("repair.json"));
  EXPECT_TRUE(BackupStore(store).List().at(0).restored);
}

// The device's own data in a dump, for "nothing was written to the device".
bool SameDeviceData(const sim::DeviceState& a, const sim::DeviceState& b) {
  // Compares NV items and EFS files by key and data only, pair by pair and in order; other fields
  // and firmware versions are not compared.
  const bool same_nv = std::ranges::equal(a.nv_items, b.nv_items, [](const auto& x, const auto& y) {
    return x.first == y.first && x.second.data == y.second.data;
  });
  const bool same_efs =
      std::ranges::equal(a.efs_files, b.efs_files, [](const auto& x, const auto& y) {
        return x.first == y.first && x.second.data == y.second.data;
      });
  return same_nv && same_efs && a.wifi_mac == b.wifi_mac && a.wifi_cal_files == b.wifi_cal_files;
}

// A damage done to a copy of a whole backup, and the words the refusal must hold.
struct BackupDamage {
  // Shown through SCOPED_TRACE, so a failure names its case.
  const char* name;
  // Damages the copied backup folder it is given.
  std::function<void(const std::filesystem::path&)> apply;
  // A part of the refusal that must appear on standard error.
  std::string cause;
};

// Each damaged backup is refused within seconds, before the device is even looked for: exit 4,
// the file and what is wrong named without -v, nothing written to the device, DIR left as it was.
TEST_F(CliSimTest, DamagedBackupIsRefusedNamingTheCauseAndNothingIsWritten) {
  namespace fs = std::filesystem;
  StartSim(TANDOR_SIM_SAMPLE_STATE, "backup.json");
  const fs::path saved = Path("saved");
  const ToolRun backup = Tool({"backup", saved.string()}, "backup");
  ASSERT_EQ(backup.status, 0) << backup.out << backup.err;
  StopSim("backup.json");
  // restore --check must pass on the untouched backup, so each refusal below comes from its damage
  // alone.
  const ToolRun check = Tool({"restore", "--check", saved.string(), "--lang", "en"}, "check");
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  EXPECT_NE(check.out.find("is whole: IMEI "), std::string::npos) << check.out;

  const fs::path outside = Path("outside");
  // A file outside every backup folder: a damaged EFS entry links to it, and it must keep its text
  // to the end.
  std::ofstream(outside) << "the user's own file";
  // cut(n) makes a damage that truncates Channel0.nv to n bytes.
  auto cut = [](uintmax_t size) {
    return [size](const fs::path& dir) { fs::resize_file(dir / "Channel0.nv", size); };
  };
  // unsealed wraps a damage so that manifest.json is removed first; the expected causes show the
  // refusal then comes from the NV file's own records rather than the manifest's size.
  auto unsealed = [](std::function<void(const fs::path&)> damage) {
    return [damage](const fs::path& dir) {
      fs::remove(dir / "manifest.json");
      damage(dir);
    };
  };
  // Sorted so the same EFS file is chosen in every copy; front() needs ITEM_EFS_RFNV to hold at
  // least one file.
  auto first_efs_file = [](const fs::path& dir) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir / "ITEM_EFS_RFNV"))
      files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files.front();
  };
  // 100 * 136 is 13600 bytes, and seven more gives 13607, so the same cut ends either on a record
  // boundary or in the middle of one.
  const std::vector<BackupDamage> damages = {
      {.name = "cut at a record boundary",
       .apply = cut(100 * 136),
       .cause = "Channel0.nv: holds 13600 bytes, the manifest"},
      {.name = "cut at a record boundary, no manifest",
       .apply = unsealed(cut(100 * 136)),
       .cause = "Channel0.nv: is cut short: it ends after 100 records"},
      {.name = "cut mid-record, no manifest",
       .apply = unsealed(cut(100 * 136 + 7)),
       .cause = "Channel0.nv: the NV backup file's length 13607 is not a multiple of 136"},
      {.name = "an item no list names, no manifest",
       .apply = unsealed([](const fs::path& dir) {
         // Overwrites the first two bytes of the NV file with FF FF, which makes record 1 name
         // item 65535.
         std::fstream file(dir / "Channel0.nv", std::ios::in | std::ios::out | std::ios::binary);
         file.write("\xFF\xFF", 2);
       }),
       .cause = "Channel0.nv: record 1 is item 65535, which no item list names"},
      {.name = "a MAC of lower-case digits, no manifest",
       .apply = unsealed([](const fs::path& dir) {
         // Writes 13 bytes: twelve digits that include lower-case letters, then a NUL.
         std::ofstream(dir / "wifi_mac", std::ios::binary).write("0016a1b2c3d4\0", 13);
       }),
       .cause = "wifi_mac: is not twelve upper-case hexadecimal digits"},
      {.name = "the MAC as a FIFO",
       .apply =
           [](const fs::path& dir) {
             fs::remove(dir / "wifi_mac");
             // A failed ASSERT here returns only from the lambda; ASSERT_NO_FATAL_FAILURE at the
             // call then stops that case.
             ASSERT_EQ(::mkfifo((dir / "wifi_mac").c_str(), 0600), 0);
           },
       .cause = "wifi_mac: is not a plain file"},
      {.name = "an EFS file linked out of DIR",
       .apply =
           [&](const fs::path& dir) {
             const fs::path file = first_efs_file(dir);
             fs::remove(file);
             // Replaces the file with a link to `outside`; the restore must refuse it, and
             // `outside` must keep its text.
             fs::create_symlink(outside, file);
           },
       .cause = "is a symbolic link"},
      {.name = "a name that is not UTF-8",
       .apply =
           [](const fs::path& dir) { std::ofstream(dir / "_WIFI_CAL_FILES" / "\xff\xfe") << "x"; },
       .cause = "_WIFI_CAL_FILES: holds a file whose name is not valid UTF-8"},
      {.name = "an oversized EFS file",
       .apply =
           [&](const fs::path& dir) { fs::resize_file(first_efs_file(dir), uintmax_t{300} << 20); },
       .cause = "is larger than 262144 bytes"},
      {.name = "the MAC missing",
       .apply = [](const fs::path& dir) { fs::remove(dir / "wifi_mac"); },
       .cause = "wifi_mac: missing"},
      {.name = "the NV file missing",
       .apply = [](const fs::path& dir) { fs::remove(dir / "Channel0.nv"); },
       .cause = "Channel0.nv: missing"},
  };

  sim::DeviceState wiped = SampleState();
  wiped.WipeCalibration();
  // One wiped simulator serves all eleven cases; since nothing may be written, it must still hold
  // the wiped data after all of them.
  StartSim(WriteState(wiped, "wiped.json"), "damaged.json");
  for (size_t i = 0; i < damages.size(); ++i) {
    const BackupDamage& damage = damages[i];
    SCOPED_TRACE(damage.name);
    const fs::path dir = Path("damaged-" + std::to_string(i));
    // Each case damages its own copy, so cases don't affect each other and the original backup
    // stays whole.
    fs::copy(saved, dir, fs::copy_options::recursive);
    ASSERT_NO_FATAL_FAILURE(damage.apply(dir));
    // FolderContents skips the FIFO, so this snapshot never blocks trying to read it.
    const auto before = FolderContents(dir);
    // Timed from just before the run, so the bound below covers only the refusal.
    const uint64_t start = SystemClock().TickCount();
    const ToolRun run =
        Tool({"restore", dir.string(), "--lang", "en"}, "restore-" + std::to_string(i));
    EXPECT_EQ(run.status, 4) << run.out << run.err;
    EXPECT_LT(SystemClock().TickCount() - start, 20000u);
    EXPECT_NE(run.err.find(damage.cause), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Nothing was written to the device"), std::string::npos) << run.err;
    // The refusal must leave the damaged folder exactly as it found it.
    EXPECT_TRUE(FolderContents(dir) == before);
  }
  EXPECT_TRUE(SameDeviceData(wiped, StopSim("damaged.json")));
  // The file the planted link pointed at must still hold its text.
  std::ifstream kept(outside);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "the user's own file");
}

TEST_F(CliSimTest, UpdateWithoutYesNeverStartsWhenNobodyCanAnswer) {
  StartSim(TANDOR_SIM_SAMPLE_STATE, "unasked.json");
  // Text and JSON mode alike must stop with exit 64 and name --yes when the run is not confirmed.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"update", "--lang", "en"},
        std::vector<std::string>{"update", "--json", "--lang", "en"}}) {
    const ToolRun run = Tool(arguments, "unasked");
    EXPECT_EQ(run.status, 64) << run.out << run.err;
    EXPECT_NE(run.err.find("--yes"), std::string::npos) << run.err;
  }
  const sim::DeviceState after = StopSim("unasked.json");
  // Unchanged versions show that no flash was started.
  EXPECT_EQ(after.versions, SampleState().versions);
}

// A device that cannot say who it is, with two backups waiting: the command line names them and
// needs --from-backup; with it, the device is repaired from the one named, which the store then
// lists as restored.
TEST_F(CliSimTest, SeveralWaitingBackupsNeedFromBackupAndBackupsListsThem) {
  namespace fs = std::filesystem;
  const fs::path store = Path("state") / "tandor-update" / "backups";
  // Another device's sealed backup waits in the store.
  sim::DeviceState other = SampleState();
  other.wifi_mac = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
  StartSim(WriteState(other, "other.json"), "other-dump.json");
  // The other device's backup is made outside the store and then copied in under the name
  // other-device.
  ASSERT_EQ(Tool({"backup", Path("other").string()}, "backup-other").status, 0);
  StopSim("other-dump.json");
  fs::create_directories(store);
  fs::copy(Path("other"), store / "other-device", fs::copy_options::recursive);

  std::vector<std::string> options = kJudged;
  // The same fault as in the repair test, so the failed run leaves this device's own backup in the
  // store.
  options.insert(options.end(), {"--fault", "disconnect=image:DSP2:200000"});
  StartSim(TANDOR_SIM_SAMPLE_STATE, "choose.json", options);
  // A device that says who it is never gets another device's backup, even when it is named.
  const ToolRun not_own =
      Tool({"update", "--yes", "--from-backup", (store / "other-device").string(), "--lang", "en"},
           "update-not-own");
  EXPECT_EQ(not_own.status, 4) << not_own.out << not_own.err;
  EXPECT_NE(not_own.err.find("is not this device's"), std::string::npos) << not_own.err;
  // The refusal names the other backup's MAC, the one set above.
  EXPECT_NE(not_own.err.find("MAC 021122334455"), std::string::npos) << not_own.err;
  const ToolRun failed = Tool({"update", "--yes", "--lang", "en"}, "update-failed");
  ASSERT_EQ(failed.status, 4) << failed.out << failed.err;
  const std::string kept = failed.err.substr(failed.err.find(store.string()));
  // This device's backup folder, cut from standard error at the store's path up to the first ';',
  // newline or space.
  const std::string own = kept.substr(0, kept.find_first_of(";\n "));

  const ToolRun listed = Tool({"backups", "--lang", "en"}, "backups");
  EXPECT_EQ(listed.status, 0) << listed.out << listed.err;
  EXPECT_NE(listed.out.find(own), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find((store / "other-device").string()), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("MAC 021122334455"), std::string::npos) << listed.out;
  // The listing must show both backups, the other device's MAC and that a backup is not restored.
  EXPECT_NE(listed.out.find("not restored"), std::string::npos) << listed.out;

  const ToolRun refused = Tool({"update", "--yes", "--lang", "en"}, "update-refused");
  // With two backups waiting, a plain update is refused as a usage error asking for --from-backup.
  EXPECT_EQ(refused.status, 64) << refused.out << refused.err;
  EXPECT_NE(refused.err.find("--from-backup"), std::string::npos) << refused.err;

  const ToolRun repair =
      Tool({"update", "--yes", "--from-backup", own, "--lang", "en"}, "update-from-backup");
  EXPECT_EQ(repair.status, 0) << repair.out << repair.err;
  ASSERT_TRUE(WaitForPort("Diag Interface"));
  ExpectUpgraded(SampleState(), StopSim("choose.json"));
  // Only the backup named with --from-backup is marked restored; the other device's stays not
  // restored.
  for (const StoredBackup& backup : BackupStore(store).List()) {
    EXPECT_EQ(backup.restored, backup.folder == own) << backup.folder;
  }
}

// Another local account could create the default work folder first, or plant a link where a
// package file goes: the tool refuses the one and never writes through the other.
TEST_F(CliSimTest, PlantedWorkFolderIsRefusedAndAPlantedLinkIsNeverWrittenThrough) {
  namespace fs = std::filesystem;
  const fs::path runtime = Path("runtime");
  fs::create_directories(runtime);
  // Replaces all permission bits with read, write and search for the owner alone.
  fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
  fs::create_directories(Path("elsewhere"));
  // TandorUpdate inside it is a link to another folder, standing for a work folder someone else
  // made first.
  fs::create_directory_symlink(Path("elsewhere"), runtime / "TandorUpdate");
  const ToolRun planted =
      ToolIn({"detect", "--lang", "en"}, "planted-folder", {"XDG_RUNTIME_DIR=" + runtime.string()});
  EXPECT_EQ(planted.status, 4) << planted.out << planted.err;
  EXPECT_NE((planted.out + planted.err).find("it is a symbolic link"), std::string::npos)
      << planted.out << planted.err;
  // Nothing may have been written through the link.
  EXPECT_TRUE(fs::is_empty(Path("elsewhere")));

  const fs::path target = Path("users-file");
  std::ofstream(target) << "the user's own file";
  fs::create_directories(Path("work"));
  // A link where the package file SCSI.exe goes, pointing at a user's own file.
  fs::create_symlink(target, Path("work") / "SCSI.exe");
  StartSim(TANDOR_SIM_SAMPLE_STATE, "planted-link.json");
  const ToolRun detect = Tool({"detect", "--lang", "en"}, "planted-link");
  // detect still succeeds with the link in place.
  EXPECT_EQ(detect.status, 0) << detect.out << detect.err;
  std::ifstream kept(target);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "the user's own file");
  // The user's file keeps its text, and no link remains under that name.
  EXPECT_FALSE(fs::is_symlink(Path("work") / "SCSI.exe"));
  StopSim("planted-link.json");
}
}  // namespace
}  // namespace tandor::testing
