// A package file changed in the work folder after start-up never reaches the device: "Update"
// refuses to start with it, and one changed while the run is under way stops the run just before
// that file would have gone to the device.
#include <algorithm>
#include <fstream>

#include "app_fixture.h"

namespace tandor::testing {
namespace {

using PackageIntegrity = AppTest;

// One byte in the middle of the file, its size kept: only the digest can tell.
void ChangeOneByte(const std::filesystem::path& path) {
  std::vector<uint8_t> bytes = ReadFileBytes(path);
  ASSERT_FALSE(bytes.empty()) << path;
  bytes[bytes.size() / 2] ^= 0x5A;
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> PartitionData(const DeviceState& device, const std::string& name) {
  const auto partition = device.partitions.find(name);
  return partition == device.partitions.end() ? std::vector<uint8_t>{} : partition->second.data;
}

bool PhaseSeen(const DeviceState& device, const std::string& phase) {
  return std::ranges::find(device.phase_log, phase) != device.phase_log.end();
}

TEST_F(PackageIntegrity, AFileChangedInTheWorkFolderStopsTheRunBeforeItReachesTheDevice) {
  const struct {
    const char* file;
    // The hint on which the file is changed; empty: after start-up, before "Update".
    std::string when;
    int32_t error_code;
    // Phases of the device the run reaches, and the first it must never reach.
    std::vector<std::string> reached;
    std::string not_reached;
  } cases[] = {
      {.file = "dsp1.mbn",
       .when = "",
       .error_code = service_error::kGeneral,
       .reached = {},
       .not_reached = "switch-to-downloader"},
      {.file = "narmprg.bin",
       .when = "[ID_HINT_DOWNLOADARMPRG]",
       .error_code = service_error::kProgrammerLoad,
       .reached = {"switch-to-downloader"},
       .not_reached = "programmer-load"},
      {.file = "partition.mbn",
       .when = "[ID_HINT_DOWNPARTITION]",
       .error_code = service_error::kImages,
       .reached = {"security-mode"},
       .not_reached = "partition-table"},
      {.file = "dsp1.mbn",
       .when = "[ID_HINT_DOWNSDPFILE]dsp1...",
       .error_code = service_error::kImages,
       .reached = {"open:SBL2", "close:SBL2"},
       .not_reached = "open:DSP1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " changed at " + (c.when.empty() ? "start" : c.when));
    NewWorkFolder();
    StartDevice(SampleState());
    ToolRun& run = NewRun();
    const std::filesystem::path file = work_->path() / c.file;
    ASSERT_TRUE(run.WatchUntilSeen());
    if (c.when.empty()) {
      ChangeOneByte(file);
    } else {
      // The worker stands still while the hint is delivered: the file changes right before the
      // step that sends it.
      run.sink().SetHook([&](const ReportRecord& report) {
        if (report.kind == ReportKind::kHint && report.text == c.when) ChangeOneByte(file);
      });
    }

    EXPECT_EQ(run.Update(), -1);
    run.sink().SetHook(nullptr);

    EXPECT_EQ(run.service().LastErrorCode(), c.error_code);
    const std::vector<std::string> logs = run.reports().Texts(ReportKind::kLog);
    EXPECT_TRUE(std::ranges::any_of(logs, [&](const std::string& line) {
      return line.find(std::string(c.file) + " differs from the package") != std::string::npos;
    })) << ::testing::PrintToString(logs);
    EXPECT_NE(run.service().FailureReason().find(c.file), std::string::npos)
        << run.service().FailureReason();
    const DeviceState after = device_->Snapshot();
    for (const std::string& phase : c.reached)
      EXPECT_TRUE(PhaseSeen(after, phase)) << phase;
    EXPECT_FALSE(PhaseSeen(after, c.not_reached)) << ::testing::PrintToString(after.phase_log);
    // The device holds of DSP1 what it held before the run (here: nothing).
    EXPECT_EQ(PartitionData(after, "DSP1"), PartitionData(before_, "DSP1"));
  }
}

}  // namespace
}  // namespace tandor::testing
