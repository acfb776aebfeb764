// The POSIX lock file as other users leave it in the shared temporary folder.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/single_instance.h"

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

TEST(SingleInstancePosix, ALockFileTheUserMayOnlyReadStillShowsTheOtherCopy) {
  const std::string name = "TandorUpdateTest," + std::to_string(std::random_device{}());
  const std::filesystem::path lock = std::filesystem::temp_directory_path() / (name + ".lock");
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
  std::filesystem::remove(lock);
}

}  // namespace
}  // namespace tandor
