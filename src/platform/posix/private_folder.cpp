#include "platform/private_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "platform/posix/descriptor.h"
#include "platform/text_format.h"

namespace tandor {
namespace {

constexpr mode_t kPrivateFolderMode = 0700;
constexpr mode_t kWritableByOthers = S_IWGRP | S_IWOTH;

// "x/" names the folder x; with the separator a link there would be followed.
std::filesystem::path WithoutTrailingSeparator(std::filesystem::path path) {
  while (path.has_relative_path() && !path.has_filename())
    path = path.parent_path();
  return path;
}

bool Refuse(std::string& error, std::string reason) {
  error = std::move(reason);
  return false;
}

}  // namespace

std::filesystem::path UserRuntimeFolder() {
  const char* value = std::getenv("XDG_RUNTIME_DIR");
  if (value == nullptr || value[0] != '/') return {};
  struct stat status {};
  if (::lstat(value, &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()) {
    return {};
  }
  return value;
}

std::filesystem::path PrivateFolderPath(const std::string& name) {
  const std::filesystem::path runtime = UserRuntimeFolder();
  if (!runtime.empty()) return runtime / name;
  std::error_code error;
  const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
  if (error || temporary.empty()) return {};
  return temporary / (name + "-" + std::to_string(::geteuid()));
}

bool MakePrivateFolder(const std::filesystem::path& folder, std::string& error) {
  const std::filesystem::path path = WithoutTrailingSeparator(folder);
  if (::mkdir(path.c_str(), kPrivateFolderMode) != 0 && errno != EEXIST) {
    return Refuse(error, Format("it cannot be created: %s", std::strerror(errno)));
  }
  // Checked, and tightened, through one descriptor that did not follow a link: what is checked
  // is what is used, even if the name is changed in between.
  const Descriptor opened(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (opened.get() < 0) {
    const int code = errno;
    struct stat entry {};
    // A link gives ELOOP or, with O_DIRECTORY, ENOTDIR: the entry itself tells which it is.
    if (::lstat(path.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode)) {
      return Refuse(error, "it is a symbolic link");
    }
    if (code == ENOTDIR) return Refuse(error, "it is not a folder");
    return Refuse(error, Format("it cannot be opened: %s", std::strerror(code)));
  }
  struct stat status {};
  if (::fstat(opened.get(), &status) != 0) {
    return Refuse(error, Format("it cannot be examined: %s", std::strerror(errno)));
  }
  if (status.st_uid != ::geteuid()) return Refuse(error, "it belongs to another user");
  // Whoever could write into it may have left files or links there already: tightening the mode
  // now would not take them out.
  if ((status.st_mode & kWritableByOthers) != 0) {
    return Refuse(error, Format("other users may write into it (mode %04o); remove it",
                                static_cast<unsigned>(status.st_mode & 07777)));
  }
  if ((status.st_mode & 07777) != kPrivateFolderMode &&
      ::fchmod(opened.get(), kPrivateFolderMode) != 0) {
    return Refuse(error, Format("it cannot be made private: %s", std::strerror(errno)));
  }
  return true;
}

}  // namespace tandor
