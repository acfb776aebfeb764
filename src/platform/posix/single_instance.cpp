#include "platform/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace tandor {
namespace {

// The lock file for a name: the name with path separators replaced, in the temporary folder.
std::filesystem::path LockPath(const std::string& name) {
  std::string file = name;
  for (char& c : file) {
    if (c == '/' || c == '\0') c = '_';
  }
  std::error_code error;
  std::filesystem::path folder = std::filesystem::temp_directory_path(error);
  if (error) folder = "/tmp";
  return folder / (file + ".lock");
}

}  // namespace

struct SingleInstance::Handle {
  int fd = -1;
};

SingleInstance::SingleInstance(const std::string& name) : handle_(std::make_unique<Handle>()) {
  const int fd = ::open(LockPath(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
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
