#include "platform/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/private_folder.h"

namespace tandor {
namespace {

// Where the lock folder lies without a runtime folder: the system's own temporary folder.
constexpr char kSharedTemporaryFolder[] = "/tmp";

// The lock file's folder: one per user, the same whatever TMPDIR says, so that every copy the
// user starts finds the others' lock. TANDOR_LOCK_DIR (an absolute path) stands in for it in
// tests, so that test runs side by side do not refuse each other. Empty when none can be had.
std::filesystem::path LockFolder() {
  const char* chosen = std::getenv("TANDOR_LOCK_DIR");
  if (chosen != nullptr && chosen[0] == '/') return chosen;
  std::filesystem::path folder = UserRuntimeFolder();
  if (!folder.empty()) return folder;
  // Not TMPDIR: a copy started with another one would look elsewhere.
  folder = std::filesystem::path(kSharedTemporaryFolder) /
           ("tandor-update-" + std::to_string(::geteuid()));
  std::string error;
  if (!MakePrivateFolder(folder, error)) return {};
  return folder;
}

// The lock file for a name: the name with path separators replaced, in the lock folder.
std::filesystem::path LockPath(const std::string& name) {
  std::string file = name;
  for (char& c : file) {
    if (c == '/' || c == '\0') c = '_';
  }
  const std::filesystem::path folder = LockFolder();
  if (folder.empty()) return {};
  return folder / (file + ".lock");
}

// Opens the lock file, creating it when missing. Read-only, because flock needs no write access
// and the file may be another user's (created 0666 less the umask, usually 0644). An existing
// file is opened without O_CREAT first: in a sticky, world-writable folder such as /tmp, Linux
// may refuse O_CREAT on another user's file (protected_regular) even where it could be read.
int OpenLockFile(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0 || errno != ENOENT) return fd;
  return ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
}

// After a failed open: whether the file is surely not there (its folder is missing, or refuses a
// new file), so that no other copy can hold it.
bool LockFileCannotExist(const std::filesystem::path& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

}  // namespace

struct SingleInstance::Handle {
  int fd = -1;
};

SingleInstance::SingleInstance(const std::string& name) : handle_(std::make_unique<Handle>()) {
  const std::filesystem::path path = LockPath(name);
  // No folder of the user's own to hold the lock (another user took its place): the claim cannot
  // be made, and the program runs without it.
  if (path.empty()) return;
  const int fd = OpenLockFile(path);
  if (fd < 0) {
    // A lock file that exists but cannot be opened may be held by another copy, perhaps another
    // user's: two copies would drive the one device at once, so that counts as running. Only a
    // file that cannot be there lets the program run without the claim.
    already_running_ = !LockFileCannotExist(path);
    return;
  }
  // Each open has its own lock, so a second claim in the same process is refused too.
  int locked = 0;
  while ((locked = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (locked == 0) {
    handle_->fd = fd;
    return;
  }
  already_running_ = errno == EWOULDBLOCK;
  ::close(fd);
}

SingleInstance::~SingleInstance() {
  // The file stays: removing it could let a third copy lock a new file while a second still
  // waits on the old one.
  if (handle_->fd >= 0) ::close(handle_->fd);
}

}  // namespace tandor
