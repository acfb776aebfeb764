// The backup folder of backup DIR and restore DIR: a staged backup replaces DIR's as a whole and
// only when committed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "cli/backup_folder.h"
#include "config/path_text.h"
#include "tmp_dir.h"

namespace tandor::cli {
namespace {

namespace fs = std::filesystem;

// Parent folders are created first so nested paths such as _WIFI_CAL_FILES/1 can be written. The
// temporary stream closes at the end of the statement, so the file is complete before the next
// line runs.
void WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A missing file gives an empty string, so a check on it fails instead of throwing.
std::string ReadFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

class BackupFolderTest : public ::testing::Test {
 protected:
  // Seeds an earlier backup with three backup entries plus a file that is not part of any backup.
  // This lets each test tell replaced entries apart from kept ones.
  BackupFolderTest() {
    WriteFile(dir() / "Channel0.nv", "earlier nv");
    WriteFile(dir() / "wifi_mac", "earlier mac");
    WriteFile(dir() / "_WIFI_CAL_FILES" / "1", "earlier calibration");
    WriteFile(dir() / "notes.txt", "the user's own");
  }
  fs::path dir() const { return tmp_.path() / "saved"; }
  // The trailing separator makes the text end in a folder separator, the form given to
  // BackupStaging and HoldsBackup.
  std::string dir_text() const { return (dir() / "").string(); }

  testing::TmpDir tmp_;
};

TEST_F(BackupFolderTest, ACommittedBackupReplacesTheEarlierOneAsAWhole) {
  BackupStaging staging(dir_text());
  std::string error;
  ASSERT_TRUE(staging.Prepare(error)) << error;
  const fs::path staged = PathFromText(staging.staging());
  WriteFile(staged / "Channel0.nv", "new nv");
  WriteFile(staged / "wifi_mac", "new mac");
  WriteFile(staged / "ITEM_EFS_RFNV" / "00001234", "new item");
  ASSERT_TRUE(staging.Commit(error)) << error;

  EXPECT_EQ(ReadFile(dir() / "Channel0.nv"), "new nv");
  EXPECT_EQ(ReadFile(dir() / "wifi_mac"), "new mac");
  EXPECT_EQ(ReadFile(dir() / "ITEM_EFS_RFNV" / "00001234"), "new item");
  // The new backup has no calibration set: the earlier device's must not pass for it.
  EXPECT_FALSE(fs::exists(dir() / "_WIFI_CAL_FILES"));
  // The commit replaces only backup entries, so the user's unrelated file survives.
  EXPECT_EQ(ReadFile(dir() / "notes.txt"), "the user's own");
  // Committing also removes the staging folder.
  EXPECT_FALSE(fs::exists(staged));
}

TEST_F(BackupFolderTest, AnUncommittedBackupLeavesTheFolderAsItWas) {
  // A leftover file in the staging folder stands in for an interrupted run. Prepare must empty it,
  // as checked below.
  const fs::path leftover = dir() / ".backup-in-progress" / "Channel0.nv";
  WriteFile(leftover, "of an interrupted run");
  {
    BackupStaging staging(dir_text());
    std::string error;
    ASSERT_TRUE(staging.Prepare(error)) << error;
    EXPECT_TRUE(fs::is_empty(PathFromText(staging.staging())));
    WriteFile(PathFromText(staging.staging()) / "Channel0.nv", "half");
  }
  EXPECT_EQ(ReadFile(dir() / "Channel0.nv"), "earlier nv");
  EXPECT_EQ(ReadFile(dir() / "_WIFI_CAL_FILES" / "1"), "earlier calibration");
  EXPECT_FALSE(fs::exists(dir() / ".backup-in-progress"));
}

TEST_F(BackupFolderTest, AFolderHoldsABackupWhenAnyEntryOfOneIsThere) {
  EXPECT_TRUE(HoldsBackup(dir_text()));
  fs::create_directories(tmp_.path() / "empty");
  WriteFile(tmp_.path() / "other" / "notes.txt", "no backup");
  WriteFile(tmp_.path() / "items" / "ITEM_EFS_RFNV" / "00001234", "an item");
  // A missing folder, an empty folder and a folder of unrelated files all hold no backup. One item
  // folder alone is enough to count as a backup.
  EXPECT_FALSE(HoldsBackup((tmp_.path() / "missing" / "").string()));
  EXPECT_FALSE(HoldsBackup((tmp_.path() / "empty" / "").string()));
  EXPECT_FALSE(HoldsBackup((tmp_.path() / "other" / "").string()));
  EXPECT_TRUE(HoldsBackup((tmp_.path() / "items" / "").string()));
}

}  // namespace
}  // namespace tandor::cli
