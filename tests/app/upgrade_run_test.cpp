#include <gtest/gtest.h>

#include "app/replug_timer.h"
#include "app/upgrade_worker.h"

namespace tandor {
namespace {

struct RunCase {
  const char* build_version;
  const char* imei;
  bool own_backup;  // an unrestored backup of this device
  bool any_backup;  // any unrestored backup
  UpgradeRun run;
};

TEST(UpgradeRunTest, VersionImeiAndSavedBackupsChooseTheRun) {
  constexpr const char* kImei = "356789012345678";
  const RunCase cases[] = {
      {"TELNOVA_RU_RW45PLUSV1.0.0B05", kImei, false, false, UpgradeRun::kNormal},
      {"xxTELNOVA_RU_RW45PLUSV1.0.0B07yy", kImei, false, false, UpgradeRun::kNormal},
      {"telnova_ru_rw45plusv1.0.0b05", kImei, false, false, UpgradeRun::kVersionMismatch},
      // A device that does not answer its firmware is repaired from whatever backup is saved.
      {"", "", false, true, UpgradeRun::kRepair},
      {"", "", false, false, UpgradeRun::kVersionMismatch},
      // A device in its firmware is never repaired from a backup that is not known to be its own.
      {"TELNOVA_RU_RW45PLUSV1.0.0B09", "", false, true, UpgradeRun::kNoImei},
      {"TELNOVA_RU_RW45PLUSV1.0.0B05", kImei, false, true, UpgradeRun::kNormal},
      {"TELNOVA_RU_RW45PLUSV1.0.0B04", "", false, false, UpgradeRun::kNoImei},
      {"", kImei, false, true, UpgradeRun::kVersionMismatch},
      // Its own unrestored backup finishes an interrupted upgrade: the images where the device
      // does not run the new firmware yet, only the restore where it does.
      {"TELNOVA_RU_RW45PLUSV1.0.0B05", kImei, true, true, UpgradeRun::kResume},
      {"TELNOVA_RU_RW45PLUSV1.0.0B05", "", true, true, UpgradeRun::kResume},
      {"TELNOVA_RU_RW45PLUSV1.0.0B06", kImei, false, true, UpgradeRun::kVersionMismatch},
      {"TELNOVA_RU_RW45PLUSV1.0.0B06", kImei, true, true, UpgradeRun::kRestoreOnly},
      {"", kImei, true, true, UpgradeRun::kResume},
  };
  for (const RunCase& test : cases) {
    EXPECT_EQ(ChooseUpgradeRun(test.build_version, test.imei, test.own_backup, test.any_backup),
              test.run)
        << test.build_version << " / " << test.imei << " / " << test.own_backup << " / "
        << test.any_backup;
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
