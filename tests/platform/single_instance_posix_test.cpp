// The POSIX lock file: one lock folder per user whatever TMPDIR says, and a lock file that its
// reader may not write.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "platform/single_instance.h"
#include "scoped_environment.h"
#include "tmp_dir.h"

namespace tandor {
namespace {

// The user a root test run checks as: root may write any file, so its claim proves nothing.
constexpr uid_t kUnprivilegedUser = 65534;

// In a child process, as a user that may not write the lock file: 0 when it sees the other
// copy, 1 when it would run, 2 when it could not become that user.
int ClaimInAnotherProcess(const std::string& name) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::geteuid() == 0 && (::setgid(kUnprivilegedUser) != 0 || ::setuid(kUnprivilegedUser) != 0))
      ::_exit(2);
    const SingleInstance claim(name);
    ::_exit(claim.AlreadyRunning() ? 0 : 1);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(SingleInstancePosix, ClaimsMadeWithDifferentTemporaryFoldersSeeEachOther) {
  const testing::TmpDir first_temporary;
  const testing::TmpDir second_temporary;
  const testing::TmpDir runtime;
  const testing::ScopedEnvironment no_test_folder("TANDOR_LOCK_DIR", nullptr);
  for (const bool with_runtime_folder : {false, true}) {
    SCOPED_TRACE(with_runtime_folder);
    const testing::ScopedEnvironment xdg("XDG_RUNTIME_DIR",
                                         with_runtime_folder ? runtime.path().c_str() : nullptr);
    const std::string name = "TandorUpdateTest," + std::to_string(std::random_device{}());
    // Each claim as a copy started with its own TMPDIR.
    const auto claim_with = [&](const testing::TmpDir& temporary) {
      const testing::ScopedEnvironment tmpdir("TMPDIR", temporary.path().c_str());
      return std::make_unique<SingleInstance>(name);
    };
    const auto first = claim_with(first_temporary);
    EXPECT_FALSE(first->AlreadyRunning());
    const auto second = claim_with(second_temporary);
    EXPECT_TRUE(second->AlreadyRunning());
    // Never in either temporary folder.
    EXPECT_TRUE(std::filesystem::is_empty(first_temporary.path()));
    EXPECT_TRUE(std::filesystem::is_empty(second_temporary.path()));
    EXPECT_EQ(std::filesystem::exists(runtime.path() / (name + ".lock")), with_runtime_folder);
  }
}

TEST(SingleInstancePosix, ALockFileTheUserMayOnlyReadStillShowsTheOtherCopy) {
  // A lock folder that the other user may read, as a shared one would be.
  const testing::TmpDir folder;
  std::filesystem::permissions(folder.path(), std::filesystem::perms(0755));
  const testing::ScopedEnvironment lock_folder("TANDOR_LOCK_DIR", folder.path().c_str());
  const std::string name = "TandorUpdateTest," + std::to_string(std::random_device{}());
  const std::filesystem::path lock = folder.path() / (name + ".lock");
  std::ofstream(lock).close();
  std::filesystem::permissions(lock, std::filesystem::perms::owner_read |
                                         std::filesystem::perms::group_read |
                                         std::filesystem::perms::others_read);
  {
    const SingleInstance first(name);
    EXPECT_FALSE(first.AlreadyRunning());
    EXPECT_EQ(ClaimInAnotherProcess(name), 0);
  }
  EXPECT_EQ(ClaimInAnotherProcess(name), 1);
}

}  // namespace
}  // namespace tandor
