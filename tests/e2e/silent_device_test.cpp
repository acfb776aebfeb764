// A device that answers nothing: a failed raw transfer leaves the programmer waiting for the rest
// of its block, and it takes every byte sent after as block data. The next "Update" without a
// re-plug gives it up within the silence bound and asks for the re-plug; after it the next run
// repairs the device from the kept data.
#include <sstream>

#include "app_fixture.h"
#include "fault_plan.h"

namespace tandor::testing {
namespace {

using SilentDevice = AppTest;

// The run without a re-plug: the watcher's look, the probe, then the download body's first steps
// until the silence bound; the bound itself is 30 s, the rest a few reply timeouts. Far below the
// minutes the subsystem polls and the no-op rounds would take.
constexpr uint64_t kGiveUpWithinMs = 120000;

TEST_F(SilentDevice, AProgrammerStuckInARawTransferEndsTheNextRunWithTheReplugResult) {
  SimulationOptions options;
  ASSERT_TRUE(sim::AddFault(options.faults, "checksum-wrong=RECOVERY:0:2"));
  StartDevice(SampleState(), options);
  ToolRun& failed = NewRun();
  ASSERT_EQ(failed.WatchAndUpdate(), -1);
  ASSERT_TRUE(device_->Snapshot().mode == sim::DeviceMode::kProgrammer);
  ASSERT_TRUE(std::filesystem::exists(SaveNv() / "Channel0.nv"));
  const std::vector<std::string> phases_before = device_->Snapshot().phase_log;

  ToolRun& stuck = NewRun();
  uint64_t used_ms = 0;
  ASSERT_TRUE(stuck.WatchUntilSeen());
  const int32_t result = stuck.Update(&used_ms);
  std::cout << "[ measured ] the run gave the silent device up after " << used_ms
            << " ms on the clock\n";

  EXPECT_EQ(result, RESULT_REPLUG)
      << ::testing::PrintToString(stuck.reports().Texts(ReportKind::kLog));
  EXPECT_EQ(stuck.service().LastErrorCode(), service_error::kDeviceSilent);
  EXPECT_LT(used_ms, kGiveUpWithinMs);
  const auto entries = stuck.reports().entries();
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries.back().kind, ReportKind::kResult);
  EXPECT_EQ(entries.back().value, RESULT_REPLUG);
  EXPECT_TRUE(stuck.reports().Logged(stuck.service().FailureReason()));
  EXPECT_NE(stuck.service().FailureReason().find("unplug it, plug it in again"), std::string::npos);
  // Nothing reached the device: not a phase more than the failed run left, the saved data kept.
  EXPECT_EQ(device_->Snapshot().phase_log, phases_before);
  EXPECT_TRUE(std::filesystem::exists(SaveNv() / "Channel0.nv"));

  device_->Unplug();
  device_->Plug();
  LetDeviceSettle();
  ToolRun& repair = NewRun();
  EXPECT_EQ(repair.WatchAndUpdate(), RESULT_SUCCESS)
      << ::testing::PrintToString(repair.reports().Texts(ReportKind::kLog));
  const auto verdict = Verdict();
  EXPECT_TRUE(sim::VerdictPassed(verdict)) << sim::VerdictText(verdict);
}

}  // namespace
}  // namespace tandor::testing
