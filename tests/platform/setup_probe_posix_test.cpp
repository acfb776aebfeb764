// The system's answers to the set-up check: folders as the program would make and use them, the
// process table, device nodes and the room on a file system.
#include "platform/setup_probe.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tmp_dir.h"

namespace tandor {
namespace {

namespace fs = std::filesystem;

// A user id that owns nothing here.
constexpr uid_t kOtherUser = 65534;

// Each test gets a fresh temporary folder, and the probe reads its process table from a proc
// folder inside it, which exists only once a test creates it.
class SetupProbeTest : public ::testing::Test {
 protected:
  // The mode is set after creation, so the process umask cannot narrow it.
  fs::path Folder(const std::string& name, fs::perms mode) {
    const fs::path path = dir_.path() / name;
    fs::create_directory(path);
    fs::permissions(path, mode);
    return path;
  }

  testing::TmpDir dir_;
  // Declared after dir_, so dir_ is built first and its path is ready for the probe.
  std::unique_ptr<SetupProbe> probe_ = MakeSystemSetupProbe(dir_.path() / "proc");
};

TEST_F(SetupProbeTest, FoldersAreJudgedAsTheProgramMakesAndUsesThem) {
  const fs::path private_folder = Folder("private", fs::perms::owner_all);
  const fs::path open_folder = Folder("open", fs::perms::all);
  const fs::path readable = Folder("readable", fs::perms::owner_all | fs::perms::group_read);
  std::ofstream(dir_.path() / "file") << "x";
  fs::create_directory_symlink(private_folder, dir_.path() / "link");

  struct Case {
    const char* name;
    fs::path folder;
    FolderUse use;
    FolderState state;
  };
  // The use decides which faults count. A link or a folder writable by others fails the private
  // use but not the named one. A missing folder two levels down is creatable only with parents,
  // and one whose would-be parent is a file fails even then.
  const Case cases[] = {
      {"private folder", private_folder, FolderUse::kPrivate, FolderState::kUsable},
      {"with its separator", private_folder / "", FolderUse::kPrivate, FolderState::kUsable},
      // The program closes a folder others may only read.
      {"readable by the group", readable, FolderUse::kPrivate, FolderState::kUsable},
      {"writable by others", open_folder, FolderUse::kPrivate, FolderState::kOpenToOthers},
      {"writable by others, named", open_folder, FolderUse::kOneLevel, FolderState::kUsable},
      {"link", dir_.path() / "link", FolderUse::kPrivate, FolderState::kLink},
      {"link, named", dir_.path() / "link", FolderUse::kOneLevel, FolderState::kUsable},
      {"file", dir_.path() / "file", FolderUse::kPrivate, FolderState::kNotFolder},
      {"file, store", dir_.path() / "file", FolderUse::kWithParents, FolderState::kNotFolder},
      {"missing", dir_.path() / "new", FolderUse::kPrivate, FolderState::kCreatable},
      {"missing two deep", dir_.path() / "a" / "b", FolderUse::kPrivate,
       FolderState::kNoWritableParent},
      {"missing two deep, named", dir_.path() / "a" / "b", FolderUse::kOneLevel,
       FolderState::kNoWritableParent},
      {"missing two deep, store", dir_.path() / "a" / "b", FolderUse::kWithParents,
       FolderState::kCreatable},
      {"under a file", dir_.path() / "file" / "sub", FolderUse::kWithParents,
       FolderState::kNoWritableParent},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(probe_->ExamineFolder(c.folder, c.use), c.state) << c.name;
  }
}

TEST_F(SetupProbeTest, AFolderOfAnotherUserIsNotPrivate) {
  // Giving a folder away needs root, so without it the test is skipped rather than failed.
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
  const fs::path folder = Folder("theirs", fs::perms::owner_all);
  // A group id of -1 leaves the group as it is, so only the owner changes.
  ASSERT_EQ(::chown(folder.c_str(), kOtherUser, static_cast<gid_t>(-1)), 0);
  EXPECT_EQ(probe_->ExamineFolder(folder, FolderUse::kPrivate), FolderState::kOtherOwner);
}

TEST_F(SetupProbeTest, AFolderClosedToTheUserIsNotWritable) {
  // Root writes anywhere: the kernel's answer is what counts.
  const fs::path folder = Folder("closed", fs::perms::owner_read | fs::perms::owner_exec);
  const FolderState expected = ::geteuid() == 0 ? FolderState::kUsable : FolderState::kNotWritable;
  EXPECT_EQ(probe_->ExamineFolder(folder, FolderUse::kPrivate), expected);
  EXPECT_EQ(probe_->ExamineFolder(folder, FolderUse::kWithParents), expected);
}

TEST_F(SetupProbeTest, ProgramsAreFoundByTheNameTheProcessTableGives) {
  // Builds a fake process entry: a folder named by its pid, holding a comm file that ends in a
  // newline.
  auto process = [&](const std::string& pid, const std::string& comm) {
    fs::create_directories(dir_.path() / "proc" / pid);
    std::ofstream(dir_.path() / "proc" / pid / "comm") << comm << "\n";
  };
  process("1", "systemd");
  process("812", "ModemManager");
  // Not a process: only numbered folders are.
  process("self", "NetworkManager");

  EXPECT_TRUE(probe_->ProgramRuns("ModemManager"));
  // The name must match whole, so a prefix of a running program is not found.
  EXPECT_FALSE(probe_->ProgramRuns("Modem"));
  EXPECT_FALSE(probe_->ProgramRuns("NetworkManager"));
  // A process table folder that does not exist means no program is found.
  EXPECT_FALSE(MakeSystemSetupProbe(dir_.path() / "none")->ProgramRuns("systemd"));
}

TEST_F(SetupProbeTest, ADeviceNodeNamesItsGroupAndWhetherThisUserMayUseIt) {
  const fs::path node = dir_.path() / "ttyUSB0";
  // A regular file stands in for the device node. It takes this process's owner and group, and its
  // mode then lets owner and group read and write.
  std::ofstream(node) << "";
  fs::permissions(node, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                            fs::perms::group_write);
  struct stat status {};
  ASSERT_EQ(::stat(node.c_str(), &status), 0);

  DeviceNodeAccess access = probe_->ExamineDeviceNode(node.string());
  EXPECT_TRUE(access.present);
  EXPECT_TRUE(access.usable);
  EXPECT_FALSE(access.group.empty());
  EXPECT_TRUE(access.group_may_use);
  // The file took this process's group.
  EXPECT_TRUE(access.process_in_group);

  // With only owner read left, this user can no longer write unless it is root, and the group has
  // no rights at all.
  fs::permissions(node, fs::perms::owner_read);
  access = probe_->ExamineDeviceNode(node.string());
  EXPECT_EQ(access.usable, ::geteuid() == 0);
  EXPECT_FALSE(access.group_may_use);

  EXPECT_FALSE(probe_->ExamineDeviceNode((dir_.path() / "ttyUSB9").string()).present);
}

TEST_F(SetupProbeTest, RoomIsReadFromTheNearestFolderThatExists) {
  // A path that does not exist yet is measured at its nearest existing ancestor, the temporary
  // folder, so it must report the same file system. /proc must report a different one.
  const std::optional<FileSystemRoom> here = probe_->RoomAt(dir_.path());
  const std::optional<FileSystemRoom> below = probe_->RoomAt(dir_.path() / "not" / "yet");
  const std::optional<FileSystemRoom> proc = probe_->RoomAt("/proc");
  ASSERT_TRUE(here && below && proc);
  EXPECT_GT(here->available_bytes, 0u);
  EXPECT_EQ(below->file_system, here->file_system);
  EXPECT_NE(proc->file_system, here->file_system);
}

}  // namespace
}  // namespace tandor
