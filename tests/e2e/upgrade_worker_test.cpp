// "Update" as the application runs it, on the simulated device: the watcher reads the device's
// texts, then the upgrade worker chooses the run from them and carries it out to its result.
#include <algorithm>

#include "app_fixture.h"
#include "sha256.h"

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
    EXPECT_EQ(sim::Sha256Hex(after.partitions.at(entry.PartitionName()).data),
              sim::Sha256Hex(PackageFile(name)))
        << name;
  }
  ExpectNormalRunProgress(run.reports().Progress());
  const auto entries = run.reports().entries();
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries.back().kind, ReportKind::kResult);
  EXPECT_EQ(entries.back().value, RESULT_SUCCESS);
  // The backup stays in the work folder; nothing is kept for a repair.
  EXPECT_TRUE(std::filesystem::exists(work_->path() / "Channel0.nv"));
  EXPECT_FALSE(std::filesystem::exists(SaveNv()));
}

}  // namespace
}  // namespace tandor::testing
