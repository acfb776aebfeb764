#include <gtest/gtest.h>

#include "app/replug_timer.h"
#include "app/upgrade_worker.h"

namespace tandor {
namespace {

struct RunCase {
  const char* build_version;
  const char* imei;
  bool saved_backup;
  UpgradeRun run;
};

TEST(UpgradeRunTest, VersionImeiAndSavedBackupChooseTheRun) {
  const RunCase cases[] = {
      {"TELNOVA_RU_RW45PLUSV1.0.0B05", "356789012345678", false, UpgradeRun::kNormal},
      {"xxTELNOVA_RU_RW45PLUSV1.0.0B07yy", "356789012345678", false, UpgradeRun::kNormal},
      {"TELNOVA_RU_RW45PLUSV1.0.0B06", "356789012345678", true, UpgradeRun::kVersionMismatch},
      {"telnova_ru_rw45plusv1.0.0b05", "356789012345678", false, UpgradeRun::kVersionMismatch},
      {"", "", true, UpgradeRun::kRepair},  // a device that does not answer its firmware
      {"", "", false, UpgradeRun::kVersionMismatch},
      {"TELNOVA_RU_RW45PLUSV1.0.0B09", "", true, UpgradeRun::kRepair},
      {"TELNOVA_RU_RW45PLUSV1.0.0B04", "", false, UpgradeRun::kNoImei},
      {"", "356789012345678", true, UpgradeRun::kVersionMismatch},
  };
  for (const RunCase& test : cases) {
    EXPECT_EQ(ChooseUpgradeRun(test.build_version, test.imei, test.saved_backup), test.run)
        << test.build_version << " / " << test.imei << " / " << test.saved_backup;
  }
}

TEST(ReplugTimerTest, AnswersTrueFromOneHundredEightySecondsAfterTheFirstCall) {
  VirtualClock clock(5000);
  ReplugTimer timer(clock);
  EXPECT_FALSE(timer());
  clock.Advance(179999);
  EXPECT_FALSE(timer());
  clock.Advance(1);
  EXPECT_TRUE(timer());
  EXPECT_TRUE(timer());
}

}  // namespace
}  // namespace tandor
