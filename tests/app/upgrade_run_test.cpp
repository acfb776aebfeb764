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
      {.build_version = "TELNOVA_RU_RW45PLUSV1.0.0B05",
       .imei = kImei,
       .own_backup = false,
       .any_backup = false,
       .run = UpgradeRun::kNormal},
      {.build_version = "xxTELNOVA_RU_RW45PLUSV1.0.0B07yy",
       .imei = kImei,
       .own_backup = false,
       .any_backup = false,
       .run = UpgradeRun::kNormal},
      {.build_version = "telnova_ru_rw45plusv1.0.0b05",
       .imei = kImei,
       .own_backup = false,
       .any_backup = false,
       .run = UpgradeRun::kVersionMismatch},
      // A device that does not answer its firmware is repaired from whatever backup is saved.
      {.build_version = "",
       .imei = "",
       .own_backup = false,
       .any_backup = true,
       .run = UpgradeRun::kRepair},
      {.build_version = "",
       .imei = "",
       .own_backup = false,
       .any_backup = false,
       .run = UpgradeRun::kVersionMismatch},
      // A device in its firmware is never repaired from a backup that is not known to be its own.
      {.build_version = "TELNOVA_RU_RW45PLUSV1.0.0B09",
       .imei = "",
       .own_backup = false,
       .any_backup = true,
       .run = UpgradeRun::kNoImei},
      {.build_version = "TELNOVA_RU_RW45PLUSV1.0.0B05",
       .imei = kImei,
       .own_backup = false,
       .any_backup = true,
       .run = UpgradeRun::kNormal},
      {.build_version = "TELNOVA_RU_RW45PLUSV1.0.0B04",
       .imei = "",
       .own_backup = false,
       .any_backup = false,
       .run = UpgradeRun::kNoImei},
      {.build_version = "",
       .imei = kImei,
       .own_backup = false,
       .any_backup = true,
       .run = UpgradeRun::kVersionMismatch},
      // Its own unrestored backup finishes an interrupted upgrade: the images where the device
      // does not run the new firmware yet, only the restore where it does.
      {.build_version = "TELNOVA_RU_RW45PLUSV1.0.0B05",
       .imei = kImei,
       .own_backup = true,
       .any_backup = true,
       .run = UpgradeRun::kResume},
      {.build_version = "TELNOVA_RU_RW45PLUSV1.0.0B05",
       .imei = "",
       .own_backup = true,
       .any_backup = true,
       .run = UpgradeRun::kResume},
      {.build_version = "TELNOVA_RU_RW45PLUSV1.0.0B06",
       .imei = kImei,
       .own_backup = false,
       .any_backup = true,
       .run = UpgradeRun::kVersionMismatch},
      {.build_version = "TELNOVA_RU_RW45PLUSV1.0.0B06",
       .imei = kImei,
       .own_backup = true,
       .any_backup = true,
       .run = UpgradeRun::kRestoreOnly},
      {.build_version = "",
       .imei = kImei,
       .own_backup = true,
       .any_backup = true,
       .run = UpgradeRun::kResume},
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
