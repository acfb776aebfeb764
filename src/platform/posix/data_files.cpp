#include "platform/data_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/descriptor.h"
#include "platform/text_format.h"

namespace tandor {
namespace {

// Owner read and write: the files hold the device's identity and calibration.
constexpr mode_t kPrivateFileMode = 0600;
constexpr mode_t kPrivateFolderMode = 0700;

std::string ErrnoText(int code) {
  return std::strerror(code);
}

bool WriteAll(int fd, std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<size_t>(wrote);
  }
  return true;
}

bool SyncDescriptor(int fd) {
  while (::fsync(fd) != 0) {
    // A folder on some file systems cannot be synced; its entries are then as safe as they get.
    if (errno == EINVAL) return true;
    if (errno != EINTR) return false;
  }
  return true;
}

// "x/" names the folder x; with the separator a link there would be followed.
std::filesystem::path WithoutTrailingSeparator(std::filesystem::path path) {
  while (path.has_relative_path() && !path.has_filename())
    path = path.parent_path();
  return path;
}

// A new owner-only file at `path`, where nothing may be (a link there is not followed).
int CreateNewPrivateFile(const std::filesystem::path& path, std::string& error) {
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPrivateFileMode);
  if (fd < 0) error = Format("cannot create %s: %s", path.c_str(), ErrnoText(errno).c_str());
  return fd;
}

// A removed entry, for a new file to take its name; false (with the reason) when it stays.
bool RemoveEntry(const std::filesystem::path& path, std::string& error) {
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return true;
  error = Format("cannot replace %s: %s", path.c_str(), ErrnoText(errno).c_str());
  return false;
}

// The descriptor of the empty private file at `path` (see MakeEmptyPrivateFile); -1 on failure.
int OpenEmptyPrivateFile(const std::filesystem::path& path, std::string& error) {
  // Never through a final link (O_NOFOLLOW), and never waiting for a reader of a FIFO.
  const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return CreateNewPrivateFile(path, error);
    if (errno == ELOOP) {
      return RemoveEntry(path, error) ? CreateNewPrivateFile(path, error) : -1;
    }
    error = Format("cannot create %s: %s", path.c_str(), ErrnoText(errno).c_str());
    return -1;
  }
  Descriptor file(fd);
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) {
    error = Format("cannot create %s: %s", path.c_str(), ErrnoText(errno).c_str());
    return -1;
  }
  if (!S_ISREG(status.st_mode)) {
    error = Format("cannot write %s: it is not a plain file", path.c_str());
    return -1;
  }
  // Another name of the same file (a hard link) would see every byte written here.
  if (status.st_nlink > 1) {
    file.Close();
    return RemoveEntry(path, error) ? CreateNewPrivateFile(path, error) : -1;
  }
  if (::ftruncate(file.get(), 0) != 0 || ::fchmod(file.get(), kPrivateFileMode) != 0) {
    error = Format("cannot write %s: %s", path.c_str(), ErrnoText(errno).c_str());
    return -1;
  }
  // Writes may block like any file's from here on.
  const int flags = ::fcntl(file.get(), F_GETFL);
  if (flags >= 0) ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK);
  const int kept = file.get();
  file.Release();
  return kept;
}

}  // namespace

bool MakeEmptyPrivateFile(const std::filesystem::path& path, std::string& error) {
  Descriptor file(OpenEmptyPrivateFile(path, error));
  if (file.get() < 0) return false;
  if (!file.Close()) {
    error = Format("cannot write %s: %s", path.c_str(), ErrnoText(errno).c_str());
    return false;
  }
  return true;
}

std::ofstream OpenPrivateFile(const std::filesystem::path& path) {
  std::string error;
  if (!MakeEmptyPrivateFile(path, error)) return {};
  return std::ofstream(path, std::ios::binary | std::ios::trunc);
}

bool WritePrivateFile(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                      std::string& error) {
  Descriptor file(OpenEmptyPrivateFile(path, error));
  if (file.get() < 0) return false;
  if (!WriteAll(file.get(), bytes) || !file.Close()) {
    error = Format("cannot write %s: %s", path.c_str(), ErrnoText(errno).c_str());
    return false;
  }
  return true;
}

bool CreatePrivateFolder(const std::filesystem::path& path, std::string& error) {
  const std::filesystem::path folder = WithoutTrailingSeparator(path);
  if (::mkdir(folder.c_str(), kPrivateFolderMode) == 0) return true;
  if (errno != EEXIST) {
    error = Format("cannot create %s: %s", folder.c_str(), ErrnoText(errno).c_str());
    return false;
  }
  struct stat status {};
  if (::lstat(folder.c_str(), &status) != 0) {
    error = Format("cannot create %s: %s", folder.c_str(), ErrnoText(errno).c_str());
    return false;
  }
  if (S_ISDIR(status.st_mode)) return true;
  error = Format("cannot use %s: it is %s", folder.c_str(),
                 S_ISLNK(status.st_mode) ? "a symbolic link" : "not a folder");
  return false;
}

bool ReadPlainFile(const std::filesystem::path& path, size_t max_bytes, std::vector<uint8_t>& bytes,
                   std::string& error) {
  bytes.clear();
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer for ever.
  const Descriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (file.get() < 0) {
    error = errno == ELOOP ? std::string("is a symbolic link") : ErrnoText(errno);
    return false;
  }
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) {
    error = ErrnoText(errno);
    return false;
  }
  if (!S_ISREG(status.st_mode)) {
    error = "is not a plain file";
    return false;
  }
  if (static_cast<uint64_t>(status.st_size) > max_bytes) {
    error = Format("is larger than %zu bytes", max_bytes);
    return false;
  }
  bytes.resize(static_cast<size_t>(status.st_size));
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = ::read(file.get(), bytes.data() + done, bytes.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  // A file that changed length under us is read as it was when measured, or not at all.
  if (done != bytes.size()) {
    bytes.clear();
    error = "changed while it was read";
    return false;
  }
  return true;
}

bool WriteFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                         std::string& error) {
  std::filesystem::path fresh = path;
  fresh += ".new";
  ::unlink(fresh.c_str());  // what an interrupted write left
  Descriptor file(::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                         kPrivateFileMode));
  if (file.get() < 0) {
    error = Format("cannot create %s: %s", fresh.c_str(), ErrnoText(errno).c_str());
    return false;
  }
  if (!WriteAll(file.get(), bytes) || !SyncDescriptor(file.get()) || !file.Close()) {
    error = Format("cannot write %s: %s", fresh.c_str(), ErrnoText(errno).c_str());
    ::unlink(fresh.c_str());
    return false;
  }
  if (::rename(fresh.c_str(), path.c_str()) != 0) {
    error = Format("cannot rename %s: %s", fresh.c_str(), ErrnoText(errno).c_str());
    ::unlink(fresh.c_str());
    return false;
  }
  // The new name must reach the disk too.
  return SyncToDisk(path.parent_path().empty() ? "." : path.parent_path(), error);
}

bool SyncToDisk(const std::filesystem::path& path, std::string& error) {
  const Descriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (file.get() < 0 || !SyncDescriptor(file.get())) {
    error = Format("cannot flush %s to the disk: %s", path.c_str(), ErrnoText(errno).c_str());
    return false;
  }
  return true;
}

}  // namespace tandor
