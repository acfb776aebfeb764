// An upgrade interrupted at each of its phases, as it happens to a user: the tool's process ends
// abruptly (SIGKILL), or the device is pulled out (SIGUSR1 to tandor-sim). The device is then
// plugged back in and `tandor-update update` runs again; every row must end with the new firmware
// and the device's own data (NV items, EFS files, Wi-Fi MAC, calibration files) as before.
//
// The moment is found on the simulator's output, which names each phase as the device enters it:
// the test strikes as soon as the row's line appears, and then checks from the same output that
// the tool got no further than that phase.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <string>
#include <vector>

#include "package/backup_store.h"
#include "sim_harness.h"

namespace tandor::testing {
namespace {

constexpr uint32_t kMomentWaitMs = 30000;
// How long a tool that lost its device may take to give up: its device waits are scaled, its
// reply timeouts and retries are not.
constexpr uint32_t kFailedToolWaitMs = 120000;
// The demo package's images take a few milliseconds each over a pseudo-terminal, less than the
// test needs to see a line and strike; in the rows that strike inside an image the link is slowed
// to this rate (USB full speed), so that the smallest image that is struck in (EFS2, 10 KB) takes
// some 10 ms.
constexpr char kSlowLinkBytesPerS[] = "1000000";

enum class Strike { kKillTool, kUnplug };

struct Moment {
  const char* name;
  // The simulator's line at which the row strikes.
  const char* line;
  // Whether the tool has sealed its backup by then (a failed run then names it).
  bool backup_sealed;
  // Whether the row slows the link (a strike inside an image).
  bool slow_link;
};

// The phases of an upgrade. Of the package's 13 images the rows strike in the first (RPM), one in
// the middle (SYSTEM), the EFS partition (whose writing wipes the device's data), and the last
// (APPS); the other nine are written the same way and would only lengthen the test.
constexpr Moment kMoments[] = {
    // After the device's own NV copy, while the tool reads the NV items.
    {"Backup", "device nv backup of", false, false},
    {"Switch", "phase switch-to-downloader", true, false},
    {"ProgrammerLoad", "phase programmer-load", true, false},
    {"FirstImage", "phase image:RPM", true, true},
    {"MiddleImage", "phase image:SYSTEM", true, true},
    {"EfsImage", "phase image:EFS2", true, true},
    // The EFS partition is written whole and the device's data is wiped; the next image is not
    // opened yet.
    {"AfterEfs", "phase close:EFS2", true, false},
    {"LastImage", "phase image:APPS", true, true},
    {"Reset", "phase reset", true, false},
    {"Restore", "phase nv-restore", true, false},
};

struct Row {
  Moment moment;
  Strike strike;
};

std::vector<Row> Rows() {
  std::vector<Row> rows;
  for (const Moment& moment : kMoments) {
    rows.push_back({moment, Strike::kKillTool});
    rows.push_back({moment, Strike::kUnplug});
  }
  return rows;
}

std::string RowName(const ::testing::TestParamInfo<Row>& info) {
  return std::string(info.param.moment.name) +
         (info.param.strike == Strike::kKillTool ? "_ToolKilled" : "_DeviceUnplugged");
}

// Phases the device enters on its own (a reboot, its modes, a pull of the cable); every other
// phase begins with a request of the tool.
bool DeviceOwnPhase(const std::string& phase) {
  static const std::vector<std::string> own = {"rebooting",  "normal",    "boot-downloader",
                                               "programmer", "unplugged", "power-cut"};
  return std::ranges::find(own, phase) != own.end();
}

class CliInterruptionTest : public SimHarness, public ::testing::WithParamInterface<Row> {
 protected:
  std::filesystem::path Store() const { return Path("state") / "tandor-update" / "backups"; }

  // The phases the simulator logged after the row's line up to the device's unplugging: the tool
  // may have asked for none of them.
  void ExpectStruckWithinThePhase(const std::vector<std::string>& after_moment) {
    for (const std::string& line : after_moment) {
      if (line.rfind("phase ", 0) != 0) continue;
      const std::string phase = line.substr(6);
      if (phase == "unplugged") return;
      EXPECT_TRUE(DeviceOwnPhase(phase)) << "the tool went on to " << phase << " before the strike";
    }
    ADD_FAILURE() << "the simulator never logged the unplugging";
  }
};

TEST_P(CliInterruptionTest, TheNextUpdateEndsWithTheNewFirmwareAndTheDataAsBefore) {
  const Row row = GetParam();
  std::vector<std::string> options = kJudged;
  if (row.moment.slow_link) options.insert(options.end(), {"--bandwidth", kSlowLinkBytesPerS});
  ASSERT_NO_FATAL_FAILURE(StartSim(TANDOR_SIM_SAMPLE_STATE, "device.json", options));
  OutputLines sim_lines(*sim_);

  std::unique_ptr<ChildProcess> first = StartTool({"update", "--yes", "--lang", "en"}, "first");
  ASSERT_TRUE(sim_lines.WaitFor(row.moment.line, kMomentWaitMs))
      << "no \"" << row.moment.line << "\" from the simulator:\n"
      << sim_->Output() << first->Output();
  const OutputLines after_moment = sim_lines;
  if (row.strike == Strike::kKillTool) {
    first->Signal(SIGKILL);
    EXPECT_EQ(first->Wait(kFailedToolWaitMs), -1);
    // The user pulls the device out and plugs it back in.
    sim_->Signal(SIGUSR1);
  } else {
    sim_->Signal(SIGUSR1);
    const ToolRun failed = Finish(*first);
    EXPECT_NE(failed.status, 0) << "an upgrade that lost its device reported success\n"
                                << failed.out << failed.err;
    // A run that kept the device's data names where, for the run the user is asked to make.
    if (row.moment.backup_sealed) {
      const std::vector<StoredBackup> kept = BackupStore(Store()).List();
      ASSERT_FALSE(kept.empty());
      EXPECT_NE(failed.out.find(kept.front().folder), std::string::npos) << failed.out;
    }
  }
  ASSERT_TRUE(sim_lines.WaitFor("phase unplugged", kMomentWaitMs)) << sim_->Output();
  ExpectStruckWithinThePhase(after_moment.Rest());
  sim_->Signal(SIGUSR2);

  const ToolRun next = Tool({"update", "--yes", "--lang", "en"}, "next");
  EXPECT_EQ(next.status, 0) << next.out << next.err << "\nfirst run:\n" << first->Output();
  ASSERT_TRUE(WaitForPort("Diag Interface"));
  // The simulator's own verdict (its exit status) judges the partitions; this one the firmware,
  // the NV items, EFS files, Wi-Fi MAC and calibration files.
  ExpectUpgraded(SampleState(), StopSim("device.json"));

  // The backup the upgrade was finished from is marked restored; none is left for a next run.
  std::vector<StoredBackup> sealed = BackupStore(Store()).List();
  std::erase_if(sealed, [](const StoredBackup& backup) { return !backup.manifest; });
  ASSERT_FALSE(sealed.empty());
  for (const StoredBackup& backup : sealed)
    EXPECT_TRUE(backup.restored) << backup.folder << " is left unrestored";
}

INSTANTIATE_TEST_SUITE_P(EveryPhase, CliInterruptionTest, ::testing::ValuesIn(Rows()), RowName);

}  // namespace
}  // namespace tandor::testing
