/*
 * Checks SaveBackupToSaveNV and HasSavedBackup on a temporary folder that is both the backup
 * folder and the parent of its SaveNV copy. A save copies wifi_mac, Channel0.nv, the files
 * directly in ITEM_EFS_RFNV and the _WIFI_CAL_FILES folder, and replaces any earlier SaveNV as a
 * whole. A failed copy leaves the earlier SaveNV untouched, traces one line and leaves no
 * SaveNV.new behind. HasSavedBackup turns on Channel0.nv being in SaveNV, not on wifi_mac.
 */
#include "package/save_nv_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "package_test_support.h"
#include "tmp_dir.h"

namespace tandor::testing {
namespace {

namespace fs = std::filesystem;

// A backup folder holding what a run's backup writes.
class SaveNvFolderTest : public ::testing::Test {
 protected:
  // backup_folder_ reads dir_, which is declared before it and so constructed first; reordering
  // the two members would read a TmpDir not yet constructed.
  SaveNvFolderTest() : backup_folder_(FolderText(dir_.path())) {}

  // Each file's content carries the tag, so a test can tell which run's backup it reads back;
  // nested/00000001 lies one level down to show that subfolders of ITEM_EFS_RFNV are skipped.
  void WriteBackup(const std::string& tag) {
    WriteText(backup() / "wifi_mac", "mac " + tag);
    WriteText(backup() / "Channel0.nv", "nv " + tag);
    fs::create_directories(backup() / "ITEM_EFS_RFNV" / "nested");
    WriteText(backup() / "ITEM_EFS_RFNV" / "00020207", "item " + tag);
    WriteText(backup() / "ITEM_EFS_RFNV" / "nested" / "00000001", "not copied");
    fs::create_directories(backup() / "_WIFI_CAL_FILES");
    WriteText(backup() / "_WIFI_CAL_FILES" / "1", "cal 1 " + tag);
    WriteText(backup() / "_WIFI_CAL_FILES" / "2", "cal 2 " + tag);
  }

  const fs::path& backup() const { return dir_.path(); }
  fs::path saved() const { return dir_.path() / "SaveNV"; }

  TmpDir dir_;
  std::string backup_folder_;
};

TEST_F(SaveNvFolderTest, CopiesTheBackupWithItsCalibrationFilesButNoSubFolders) {
  WriteBackup("run 1");
  EXPECT_FALSE(HasSavedBackup(backup_folder_));

  EXPECT_TRUE(SaveBackupToSaveNV(backup_folder_));

  EXPECT_EQ(ReadText(saved() / "wifi_mac"), "mac run 1");
  EXPECT_EQ(ReadText(saved() / "Channel0.nv"), "nv run 1");
  EXPECT_EQ(ReadText(saved() / "ITEM_EFS_RFNV" / "00020207"), "item run 1");
  EXPECT_FALSE(fs::exists(saved() / "ITEM_EFS_RFNV" / "nested"));
  // A repair run restores the calibration files from here too.
  EXPECT_EQ(ReadText(saved() / "_WIFI_CAL_FILES" / "1"), "cal 1 run 1");
  EXPECT_EQ(ReadText(saved() / "_WIFI_CAL_FILES" / "2"), "cal 2 run 1");
  EXPECT_TRUE(HasSavedBackup(backup_folder_));
}

TEST_F(SaveNvFolderTest, ASecondFailedRunReplacesTheSavedBackupAsAWhole) {
  WriteBackup("run 1");
  WriteText(backup() / "ITEM_EFS_RFNV" / "00020208", "item of the first device only");
  WriteText(backup() / "_WIFI_CAL_FILES" / "3", "cal 3 run 1");
  ASSERT_TRUE(SaveBackupToSaveNV(backup_folder_));
  // Clearing both folders makes run 2 lack 00020208 and the third calibration file, while
  // WriteBackup simply overwrites the top-level files.
  fs::remove_all(backup() / "ITEM_EFS_RFNV");
  fs::remove_all(backup() / "_WIFI_CAL_FILES");
  WriteBackup("run 2");

  EXPECT_TRUE(SaveBackupToSaveNV(backup_folder_));

  EXPECT_EQ(ReadText(saved() / "wifi_mac"), "mac run 2");
  EXPECT_EQ(ReadText(saved() / "Channel0.nv"), "nv run 2");
  EXPECT_EQ(ReadText(saved() / "ITEM_EFS_RFNV" / "00020207"), "item run 2");
  // A repair would write the first device's item into the second.
  EXPECT_FALSE(fs::exists(saved() / "ITEM_EFS_RFNV" / "00020208"));
  EXPECT_EQ(ReadText(saved() / "_WIFI_CAL_FILES" / "2"), "cal 2 run 2");
  // The restore sends the files as one numbered set: an older third file would join it.
  EXPECT_FALSE(fs::exists(saved() / "_WIFI_CAL_FILES" / "3"));
  // No staging folder from the replacement may be left next to SaveNV.
  EXPECT_FALSE(fs::exists(dir_.path() / "SaveNV.new"));
  EXPECT_FALSE(fs::exists(dir_.path() / "SaveNV.old"));
}

TEST_F(SaveNvFolderTest, ABackupWithoutWifiMacOrCalibrationFilesIsSavedWithoutThem) {
  WriteBackup("run 1");
  ASSERT_TRUE(SaveBackupToSaveNV(backup_folder_));
  fs::remove(backup() / "wifi_mac");
  fs::remove_all(backup() / "_WIFI_CAL_FILES");

  EXPECT_TRUE(SaveBackupToSaveNV(backup_folder_));

  // WriteBackup was not called again, so this is still run 1's content.
  EXPECT_EQ(ReadText(saved() / "Channel0.nv"), "nv run 1");
  // Those of an earlier backup belong to whatever device it came from.
  EXPECT_FALSE(fs::exists(saved() / "wifi_mac"));
  EXPECT_FALSE(fs::exists(saved() / "_WIFI_CAL_FILES"));
}

TEST_F(SaveNvFolderTest, AFailedCopyKeepsTheEarlierSavedBackupWhole) {
  struct Case {
    const char* broken;
    const char* trace;
  };
  // Missing, or a folder where a file must be read.
  const Case cases[] = {
      {.broken = "ITEM_EFS_RFNV", .trace = "CopyDir RFNV fail\n"},
      {.broken = "wifi_mac", .trace = "save wifi_mac fail\n"},
      {.broken = "Channel0.nv", .trace = "save Channel0.nv fail\n"},
  };
  for (const Case& c : cases) {
    for (const bool earlier : {false, true}) {
      SCOPED_TRACE(std::string(c.broken) + (earlier ? " over an earlier copy" : ""));
      // Every pass starts with no SaveNV, and makes an earlier copy of run 0 only when earlier is
      // true.
      fs::remove_all(saved());
      if (earlier) {
        WriteBackup("run 0");
        ASSERT_TRUE(SaveBackupToSaveNV(backup_folder_));
      }
      fs::remove_all(backup() / "ITEM_EFS_RFNV");
      WriteBackup("run 1");
      fs::remove_all(backup() / c.broken);
      // A directory under a file's name makes the read of that file fail; ITEM_EFS_RFNV is instead
      // left missing.
      if (std::string(c.broken) != "ITEM_EFS_RFNV") fs::create_directory(backup() / c.broken);
      TraceCapture trace;

      EXPECT_FALSE(SaveBackupToSaveNV(backup_folder_));

      EXPECT_EQ(trace.Stop(), c.trace);
      EXPECT_FALSE(fs::exists(dir_.path() / "SaveNV.new"));
      // A failed save neither creates a SaveNV nor removes one that was there.
      EXPECT_EQ(HasSavedBackup(backup_folder_), earlier);
      if (earlier) {
        EXPECT_EQ(ReadText(saved() / "Channel0.nv"), "nv run 0");
        EXPECT_EQ(ReadText(saved() / "wifi_mac"), "mac run 0");
        EXPECT_EQ(ReadText(saved() / "ITEM_EFS_RFNV" / "00020207"), "item run 0");
        EXPECT_EQ(ReadText(saved() / "_WIFI_CAL_FILES" / "2"), "cal 2 run 0");
      } else {
        EXPECT_FALSE(fs::exists(saved()));
      }
      // Removed so the next pass's WriteBackup can write a file under that name.
      fs::remove_all(backup() / c.broken);
    }
  }
}

TEST_F(SaveNvFolderTest, ASavedWifiMacAloneIsNoSavedBackup) {
  fs::create_directory(saved());
  WriteText(saved() / "wifi_mac", "mac");
  EXPECT_FALSE(HasSavedBackup(backup_folder_));
  WriteText(saved() / "Channel0.nv", "nv");
  EXPECT_TRUE(HasSavedBackup(backup_folder_));
}

}  // namespace
}  // namespace tandor::testing
