// An upgrade interrupted at each of its phases, as it happens to a user, and finished by the next
// `tandor-update update`: every row must end with the new firmware and the device's own data (NV
// items, EFS files, Wi-Fi MAC, calibration files) as before.
//
// Two interruptions:
// - the tool's process ends abruptly (SIGKILL): nothing of its own failure handling runs (no
//   message, no copy of the backup into the work folder, no steps after the download); the user
//   pulls the device out and plugs it back in (SIGUSR1, SIGUSR2) and starts the tool again;
// - the device is pulled out (SIGUSR1 to tandor-sim): the tool fails and says what to do; the user
//   plugs the device back in (SIGUSR2) and runs `update` again.
// Either way the device powers up as the unplugging left it: in its boot downloader when an image
// was half written, else in its firmware (the new one once every image was written).
//
// The moment is found on the simulator's output, which names each phase as the device enters it:
// the test strikes as soon as the row's line appears, and then checks from the same output that
// the tool asked the device for nothing more before the strike.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "package/backup_store.h"
#include "sim_harness.h"

namespace tandor::testing {
namespace {

constexpr uint32_t kMomentWaitMs = 30000;
// How long a tool that lost its device may take to give up: its device waits are scaled, but its
// reply timeouts are not (some 8 s in an image transfer).
constexpr uint32_t kFailedToolWaitMs = 120000;

enum class Strike { kKillTool, kUnplug };

struct Row {
  const char* name;
  // The simulator's line at which the row strikes.
  const char* line;
  Strike strike;
  // Whether the tool has sealed its backup by then (a failed run then names it).
  bool backup_sealed;
};

void PrintTo(const Row& row, std::ostream* out) {
  *out << row.name;
}

// The phases of an upgrade, each with the tool killed. Of the package's 13 images the rows strike
// in the first (RPM), one in the middle (SYSTEM), the EFS partition (whose writing wipes the
// device's data) and the last (APPS); the other nine are written the same way and would only
// lengthen the test. A tool that loses its device waits out its reply timeouts (some 8 s) before
// it fails, so the device is pulled out under a running tool in two phases only, where the tool's
// own failure handling matters most: in the EFS partition (the device comes back half-written and
// wiped, in its boot downloader, and cannot say who it is) and in the restore (the new firmware
// with only part of its data).
const Row kRows[] = {
    // After the device's own NV copy, while the tool reads the NV items.
    {.name = "Backup_ToolKilled",
     .line = "device nv backup of",
     .strike = Strike::kKillTool,
     .backup_sealed = false},
    {.name = "Switch_ToolKilled",
     .line = "phase switch-to-downloader",
     .strike = Strike::kKillTool,
     .backup_sealed = true},
    {.name = "ProgrammerLoad_ToolKilled",
     .line = "phase programmer-load",
     .strike = Strike::kKillTool,
     .backup_sealed = true},
    {.name = "FirstImage_ToolKilled",
     .line = "phase image:RPM",
     .strike = Strike::kKillTool,
     .backup_sealed = true},
    {.name = "MiddleImage_ToolKilled",
     .line = "phase image:SYSTEM",
     .strike = Strike::kKillTool,
     .backup_sealed = true},
    {.name = "EfsImage_ToolKilled",
     .line = "phase image:EFS2",
     .strike = Strike::kKillTool,
     .backup_sealed = true},
    {.name = "EfsImage_DeviceUnplugged",
     .line = "phase image:EFS2",
     .strike = Strike::kUnplug,
     .backup_sealed = true},
    // The EFS partition is written whole and the device's data is wiped; the next image is not
    // opened yet.
    {.name = "AfterEfs_ToolKilled",
     .line = "phase close:EFS2",
     .strike = Strike::kKillTool,
     .backup_sealed = true},
    {.name = "LastImage_ToolKilled",
     .line = "phase image:APPS",
     .strike = Strike::kKillTool,
     .backup_sealed = true},
    // The programmer's reset after the last image.
    {.name = "Reset_ToolKilled",
     .line = "phase reset",
     .strike = Strike::kKillTool,
     .backup_sealed = true},
    {.name = "Restore_ToolKilled",
     .line = "phase nv-restore",
     .strike = Strike::kKillTool,
     .backup_sealed = true},
    {.name = "Restore_DeviceUnplugged",
     .line = "phase nv-restore",
     .strike = Strike::kUnplug,
     .backup_sealed = true},
};

std::string RowName(const ::testing::TestParamInfo<Row>& info) {
  return info.param.name;
}

// Phases the device enters on its own (a reboot, its modes, a pull of the cable); every other
// phase begins with a request of the tool.
bool DeviceOwnPhase(const std::string& phase) {
  static const std::vector<std::string> own = {"rebooting",  "normal",    "boot-downloader",
                                               "programmer", "unplugged", "power-cut"};
  return std::ranges::find(own, phase) != own.end();
}

// The simulator's lines after the row's line, up to the unplugging: the tool may have asked for no
// new phase.
void ExpectStruckWithinThePhase(const std::vector<std::string>& after_moment) {
  for (const std::string& line : after_moment) {
    if (line.rfind("phase ", 0) != 0) continue;
    const std::string phase = line.substr(6);
    if (phase == "unplugged") return;
    if (!DeviceOwnPhase(phase)) {
      ADD_FAILURE() << "the tool went on to " << phase << " before the strike";
      return;
    }
  }
  ADD_FAILURE() << "the device was never unplugged";
}

class CliInterruptionTest : public SimHarness, public ::testing::WithParamInterface<Row> {
 protected:
  std::filesystem::path Store() const { return Path("state") / "tandor-update" / "backups"; }

  void Unplug(OutputLines& sim_lines) {
    sim_->Signal(SIGUSR1);
    ASSERT_TRUE(sim_lines.WaitFor("phase unplugged", kMomentWaitMs)) << sim_->Output();
  }

  // The user pulls the device out while the tool runs; the tool fails and names the kept backup.
  void UnplugUnderTheTool(ChildProcess& tool, OutputLines& sim_lines) {
    ASSERT_NO_FATAL_FAILURE(Unplug(sim_lines));
    const std::optional<int> status = tool.Wait(kFailedToolWaitMs);
    const ToolRun failed{status.value_or(-2), tool.Output(), tool.Errors()};
    EXPECT_NE(failed.status, 0) << "an upgrade that lost its device reported success\n"
                                << failed.out << failed.err;
    if (GetParam().backup_sealed) {
      const std::vector<StoredBackup> kept = BackupStore(Store()).List();
      ASSERT_EQ(kept.size(), 1u);
      EXPECT_FALSE(kept[0].restored);
      EXPECT_NE(failed.err.find(kept[0].folder), std::string::npos) << failed.err;
    }
  }
};

TEST_P(CliInterruptionTest, TheNextUpdateEndsWithTheNewFirmwareAndTheDataAsBefore) {
  const Row row = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartSim(TANDOR_SIM_SAMPLE_STATE, "device.json", kJudged));
  OutputLines sim_lines(*sim_);

  std::unique_ptr<ChildProcess> first = StartTool({"update", "--yes", "--lang", "en"}, "first");
  ASSERT_TRUE(sim_lines.WaitFor(row.line, kMomentWaitMs))
      << "no \"" << row.line << "\" from the simulator:\n"
      << sim_->Output() << first->Output();
  const OutputLines after_moment = sim_lines;
  if (row.strike == Strike::kKillTool) {
    first->Signal(SIGKILL);
    EXPECT_EQ(first->Wait(kFailedToolWaitMs), -1);
    ASSERT_NO_FATAL_FAILURE(Unplug(sim_lines));
  } else {
    ASSERT_NO_FATAL_FAILURE(UnplugUnderTheTool(*first, sim_lines));
  }
  ExpectStruckWithinThePhase(after_moment.Rest());
  sim_->Signal(SIGUSR2);

  const ToolRun next = Tool({"update", "--yes", "--lang", "en"}, "next");
  EXPECT_EQ(next.status, 0) << next.out << next.err << "\nthe interrupted run:\n"
                            << first->Output() << "\nthe device:\n"
                            << sim_->Output();
  ASSERT_TRUE(WaitForPort("Diag Interface"));
  // The simulator's own verdict (its exit status) judges the partitions; this one the firmware,
  // the NV items, EFS files, Wi-Fi MAC and calibration files.
  ExpectUpgraded(SampleState(), StopSim("device.json"));

  // The backup the upgrade was finished from is marked restored: none is left for a next run.
  std::vector<StoredBackup> sealed = BackupStore(Store()).List();
  std::erase_if(sealed, [](const StoredBackup& backup) { return !backup.manifest; });
  ASSERT_FALSE(sealed.empty());
  for (const StoredBackup& backup : sealed)
    EXPECT_TRUE(backup.restored) << backup.folder << " is left unrestored";
}

INSTANTIATE_TEST_SUITE_P(EveryPhase, CliInterruptionTest, ::testing::ValuesIn(kRows), RowName);

}  // namespace
}  // namespace tandor::testing
