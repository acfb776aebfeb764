// The default work folder on POSIX: the user's own, in the runtime folder or the temporary
// folder, refused when another account could have been there first, never written through a
// planted link.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <vector>

#include "app/startup.h"
#include "package_test_support.h"
#include "platform/testing/scripted_serial_port.h"
#include "recording_sink.h"
#include "scoped_environment.h"
#include "startup_fixture.h"
#include "tmp_dir.h"

namespace tandor::testing {
namespace {

namespace fs = std::filesystem;

// The user's own id, as the default folder's name carries it.
std::string UserId() {
  // The effective id, so a run under another effective user expects that user's folder.
  return std::to_string(::geteuid());
}

TEST(DefaultWorkFolder, IsTheUsersOwnInTheRuntimeFolderElseInTheTemporaryFolder) {
  TmpDir runtime;
  TmpDir temporary;
  // A link to the real runtime folder and a plain file give two cases where XDG_RUNTIME_DIR names
  // something that is not a folder of its own.
  fs::create_symlink(runtime.path(), temporary.path() / "runtime-link");
  WriteText(temporary.path() / "runtime-file", "");
  // The fallback every case but the first must give: the temporary folder with TandorUpdate- and
  // the user id, ending in a slash.
  const std::string in_temporary = temporary.path().string() + "/TandorUpdate-" + UserId() + "/";
  struct Case {
    const char* what;
    std::optional<std::string> runtime;  // XDG_RUNTIME_DIR; nullopt: not set
    std::string folder;
  };
  const Case cases[] = {
      {.what = "a runtime folder of the user's",
       .runtime = runtime.path().string(),
       .folder = runtime.path().string() + "/TandorUpdate/"},
      {.what = "no runtime folder", .runtime = std::nullopt, .folder = in_temporary},
      {.what = "a relative runtime folder", .runtime = "run/user", .folder = in_temporary},
      {.what = "a runtime folder that is a link",
       .runtime = (temporary.path() / "runtime-link").string(),
       .folder = in_temporary},
      {.what = "a runtime folder that is a file",
       .runtime = (temporary.path() / "runtime-file").string(),
       .folder = in_temporary},
  };
  // TMPDIR is set once for all cases, so the fallback lands in the test's own temporary folder.
  // Each case then sets its own XDG_RUNTIME_DIR for the loop body only.
  const ScopedEnvironment tmpdir("TMPDIR", temporary.path().c_str());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // nullptr is passed for the case with no runtime folder.
    const ScopedEnvironment xdg("XDG_RUNTIME_DIR", c.runtime ? c.runtime->c_str() : nullptr);
    EXPECT_EQ(DefaultWorkFolder(), c.folder);
  }
}

// The default folder where another account may have been first, as the runtime folder is
// pointed at the test's own folder.
class DefaultFolderTest : public StartupTest {
 protected:
  fs::path Folder() const { return dir_.path() / "TandorUpdate"; }
  fs::perms Mode(const fs::path& path) const {
    // symlink_status reads the entry itself, so a link reports its own mode, not its target's.
    // Masking with all keeps only the nine read, write and execute bits.
    return fs::symlink_status(path).permissions() & fs::perms::all;
  }

  // Members are built after the StartupTest base, so dir_ already exists when the runtime folder
  // is pointed at it, and Prepare then picks Folder().
  ScopedEnvironment runtime_{"XDG_RUNTIME_DIR", dir_.path().c_str()};
  // Must stay empty, showing nothing was written through a link planted to lead here.
  TmpDir outside_;
};

TEST_F(DefaultFolderTest, IsCreatedForTheUserAloneAndAFolderOfTheUsersIsMadePrivate) {
  // Runs once with no folder and once with a 0755 folder the user already owns. Both must end at
  // 0700.
  for (const bool there_before : {false, true}) {
    SCOPED_TRACE(there_before);
    fs::remove_all(Folder());
    if (there_before) {
      fs::create_directory(Folder());
      fs::permissions(Folder(), fs::perms(0755));
    }
    // With an empty argument, Prepare settles on the default folder, as the next check shows.
    ASSERT_EQ(Prepare(""), 1) << state_.StartupError;
    EXPECT_EQ(state_.WorkFolder, Folder().string() + "/");
    // owner_all is 0700: read, write and search for the owner alone.
    EXPECT_EQ(Mode(Folder()), fs::perms::owner_all);
    // The unpacked configuration must be 0600.
    EXPECT_EQ(Mode(Folder() / "download.xml"), fs::perms::owner_read | fs::perms::owner_write);
  }
}

TEST_F(DefaultFolderTest, IsRefusedWhenAnotherAccountCouldHaveBeenThereFirst) {
  struct Case {
    const char* what;
    std::function<void()> plant;
    const char* reason;
  };
  std::vector<Case> cases = {
      {.what = "a link to another folder",
       .plant = [&] { fs::create_directory_symlink(outside_.path(), Folder()); },
       .reason = "a symbolic link"},
      {.what = "a folder others may write into",
       .plant =
           [&] {
             fs::create_directory(Folder());
             fs::permissions(Folder(), fs::perms::all);
           },
       .reason = "other users may write into it (mode 0777)"},
      {.what = "a file", .plant = [&] { WriteText(Folder(), "x"); }, .reason = "not a folder"},
  };
  // Only root can give a folder away.
  if (::geteuid() == 0) {
    // Giving a folder to another account with chown needs root, so this case is added only when
    // running as root.
    cases.push_back({.what = "another user's folder",
                     .plant =
                         [&] {
                           fs::create_directory(Folder());
                           fs::permissions(Folder(), fs::perms(0700));
                           ASSERT_EQ(::chown(Folder().c_str(), 65534, 65534), 0);
                         },
                     .reason = "belongs to another user"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Folder());
    c.plant();
    // Recorded after planting, so the check below shows that Prepare left the mode as it found it.
    const fs::perms mode_before = Mode(Folder());

    // A refusal returns 0, and the error must name both the folder and the case's reason.
    EXPECT_EQ(Prepare(""), 0);

    EXPECT_NE(state_.StartupError.find("cannot use the work folder " + Folder().string()),
              std::string::npos)
        << state_.StartupError;
    EXPECT_NE(state_.StartupError.find(c.reason), std::string::npos) << state_.StartupError;
    // Not a file of the package was written, there or wherever it leads; nothing was changed.
    EXPECT_TRUE(fs::is_empty(outside_.path()));
    EXPECT_FALSE(fs::exists(Folder() / "download.xml"));
    EXPECT_EQ(Mode(Folder()), mode_before);
  }
}

TEST_F(DefaultFolderTest, ALinkPlantedUnderAPackageFileNameIsReplacedAndItsTargetKept) {
  const fs::path target = outside_.path() / "target";
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> plant;
  };
  const Case cases[] = {
      {"a link to a file", [&](const fs::path& at) { fs::create_symlink(target, at); }},
      {"a link to nothing yet",
       [&](const fs::path& at) { fs::create_symlink(outside_.path() / "new", at); }},
      {"another name of a file", [&](const fs::path& at) { fs::create_hard_link(target, at); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Folder());
    WriteText(target, "the user's own file");
    fs::create_directory(Folder());
    fs::permissions(Folder(), fs::perms::owner_all);
    // SCSI.exe is a name extraction writes, so the plant sits exactly where a package file goes.
    c.plant(Folder() / "SCSI.exe");

    // Start-up succeeds: the planted entry is replaced, not refused and not followed.
    ASSERT_EQ(Prepare(""), 1) << state_.StartupError;

    // The target keeps its text and the dangling link creates no file. The name ends as a regular
    // file with one link, so a hard link was broken off rather than written through.
    EXPECT_EQ(ReadText(target), "the user's own file");
    EXPECT_FALSE(fs::exists(outside_.path() / "new"));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Folder() / "SCSI.exe")));
    EXPECT_EQ(fs::hard_link_count(Folder() / "SCSI.exe"), 1u);
    EXPECT_EQ(ReadText(Folder() / "SCSI.exe"), "SCSI.exe of the package");
  }
}

}  // namespace
}  // namespace tandor::testing
