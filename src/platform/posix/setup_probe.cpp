#include "platform/setup_probe.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <system_error>
#include <vector>

namespace tandor {
namespace {

namespace fs = std::filesystem;

constexpr mode_t kWritableByOthers = S_IWGRP | S_IWOTH;
constexpr mode_t kGroupReadWrite = S_IRGRP | S_IWGRP;
// getgrgid_r and getpwuid_r need a buffer; the system's hint where it gives one, else this.
constexpr size_t kDefaultEntryBuffer = 16384;
// At most this many groups of one user are looked at.
constexpr int kMostGroups = 1024;

// "x/" names the folder x; with the separator a link there would be followed.
fs::path WithoutTrailingSeparator(fs::path path) {
  while (path.has_relative_path() && !path.has_filename())
    path = path.parent_path();
  return path;
}

// Whether this process may make entries in the folder `path` (write and search it).
bool MayWriteInto(const fs::path& path) {
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

bool IsFolder(const fs::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The nearest folder at or above `path` that exists (a relative path ends at the current
// folder); empty when none does.
fs::path NearestExisting(const fs::path& path) {
  fs::path at = path.empty() ? fs::path(".") : path;
  for (;;) {
    struct stat status {};
    if (::stat(at.c_str(), &status) == 0) return at;
    if (!at.has_relative_path() || at == ".") return {};
    at = at.has_parent_path() ? at.parent_path() : fs::path(".");
  }
}

size_t EntryBufferSize(int name) {
  const long hint = ::sysconf(name);
  return hint > 0 ? static_cast<size_t>(hint) : kDefaultEntryBuffer;
}

std::string GroupName(gid_t gid) {
  std::vector<char> buffer(EntryBufferSize(_SC_GETGR_R_SIZE_MAX));
  group entry{};
  group* found = nullptr;
  if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
    return std::to_string(gid);
  }
  return entry.gr_name;
}

bool ProcessHasGroup(gid_t gid) {
  if (::getegid() == gid) return true;
  const int count = ::getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  const int got = ::getgroups(count, groups.data());
  return got > 0 && std::find(groups.begin(), groups.begin() + got, gid) != groups.begin() + got;
}

bool UserDatabaseHasGroup(gid_t gid) {
  std::vector<char> buffer(EntryBufferSize(_SC_GETPW_R_SIZE_MAX));
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr) {
    return false;
  }
  int count = kMostGroups;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  if (::getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count) < 0) return false;
  return std::find(groups.begin(), groups.begin() + count, gid) != groups.begin() + count;
}

bool IsProcessFolder(const std::string& name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c));
  });
}

FolderState ExaminePrivateFolder(const fs::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) {
    // The program makes only the folder itself: its parent must be there.
    const fs::path parent = path.has_parent_path() ? path.parent_path() : fs::path(".");
    return IsFolder(parent) && MayWriteInto(parent) ? FolderState::kCreatable
                                                    : FolderState::kNoWritableParent;
  }
  if (S_ISLNK(status.st_mode)) return FolderState::kLink;
  if (!S_ISDIR(status.st_mode)) return FolderState::kNotFolder;
  if (status.st_uid != ::geteuid()) return FolderState::kOtherOwner;
  if ((status.st_mode & kWritableByOthers) != 0) return FolderState::kOpenToOthers;
  return MayWriteInto(path) ? FolderState::kUsable : FolderState::kNotWritable;
}

FolderState ExamineWritableFolder(const fs::path& path, FolderUse use) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    // Made one level deep its parent must be there; made with its parents, the nearest folder
    // that is there decides.
    const fs::path parent = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const fs::path maker = use == FolderUse::kWithParents ? NearestExisting(path) : parent;
    return !maker.empty() && IsFolder(maker) && MayWriteInto(maker)
               ? FolderState::kCreatable
               : FolderState::kNoWritableParent;
  }
  if (!S_ISDIR(status.st_mode)) return FolderState::kNotFolder;
  return MayWriteInto(path) ? FolderState::kUsable : FolderState::kNotWritable;
}

class PosixSetupProbe final : public SetupProbe {
 public:
  explicit PosixSetupProbe(fs::path processes) : processes_(std::move(processes)) {}

  DeviceNodeAccess ExamineDeviceNode(const std::string& device_path) override {
    DeviceNodeAccess access;
    struct stat status {};
    if (::stat(device_path.c_str(), &status) != 0) return access;
    access.present = true;
    access.usable = ::faccessat(AT_FDCWD, device_path.c_str(), R_OK | W_OK, AT_EACCESS) == 0;
    access.group = GroupName(status.st_gid);
    access.group_may_use = (status.st_mode & kGroupReadWrite) == kGroupReadWrite;
    access.process_in_group = ProcessHasGroup(status.st_gid);
    access.user_in_group = UserDatabaseHasGroup(status.st_gid);
    return access;
  }

  bool ProgramRuns(std::string_view name) override {
    std::error_code error;
    for (fs::directory_iterator it(processes_, error), end; !error && it != end;
         it.increment(error)) {
      if (!IsProcessFolder(it->path().filename().string())) continue;
      // A process that ends meanwhile has no name left to read.
      std::ifstream comm(it->path() / "comm");
      std::string program;
      if (std::getline(comm, program) && program == name) return true;
    }
    return false;
  }

  FolderState ExamineFolder(const fs::path& folder, FolderUse use) override {
    const fs::path path = WithoutTrailingSeparator(folder);
    return use == FolderUse::kPrivate ? ExaminePrivateFolder(path)
                                      : ExamineWritableFolder(path, use);
  }

  std::optional<FileSystemRoom> RoomAt(const fs::path& folder) override {
    const fs::path existing = NearestExisting(WithoutTrailingSeparator(folder));
    struct stat status {};
    struct statvfs room {};
    if (existing.empty() || ::stat(existing.c_str(), &status) != 0 ||
        ::statvfs(existing.c_str(), &room) != 0) {
      return std::nullopt;
    }
    return FileSystemRoom{static_cast<uint64_t>(room.f_bavail) * room.f_frsize,
                          static_cast<uint64_t>(status.st_dev)};
  }

 private:
  fs::path processes_;
};

}  // namespace

std::unique_ptr<SetupProbe> MakeSystemSetupProbe(std::filesystem::path processes) {
  return std::make_unique<PosixSetupProbe>(std::move(processes));
}

std::filesystem::path SystemProcessFolder() {
  return "/proc";
}

std::vector<std::filesystem::path> UdevRuleFolders() {
  // The local administrator's rules, the run-time ones, then those of installed software (where
  // `cmake --install` to /usr/local and the .deb put theirs); /lib on systems whose /lib is not
  // /usr/lib.
  return {"/etc/udev/rules.d", "/run/udev/rules.d", "/usr/local/lib/udev/rules.d",
          "/usr/lib/udev/rules.d", "/lib/udev/rules.d"};
}

}  // namespace tandor
