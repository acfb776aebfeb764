/*
 * Answers setup questions on Windows: whether a named program runs, from a process snapshot;
 * whether a folder exists, can be created or is a file; and the free room and volume serial at the
 * nearest existing folder. Device node checks, the system process folder and udev rule folders
 * give empty values here.
 */
#include "platform/setup_probe.h"

#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <array>
#include <system_error>

namespace tandor {
namespace {

namespace fs = std::filesystem;

constexpr wchar_t kProgramSuffix[] = L".exe";

// A handle closed whatever happens.
class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    // Only INVALID_HANDLE_VALUE marks no handle, which is how CreateToolhelp32Snapshot fails, so a
    // failed snapshot is never closed.
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

bool Exists(const fs::path& path, fs::file_status& status) {
  std::error_code error;
  status = fs::status(path, error);
  return !error && fs::exists(status);
}

// The nearest folder at or above `path` that exists; empty when none does.
fs::path NearestExisting(fs::path path) {
  for (;;) {
    fs::file_status status;
    if (Exists(path, status)) return path;
    // A root such as "D:\" has no relative part, so a missing root ends the climb with an empty
    // path. With only "D:\" present, "D:\a\b" returns "D:\" after two steps.
    if (!path.has_relative_path()) return {};
    path = path.parent_path();
  }
}

bool SameName(const wchar_t* a, const std::wstring& b) {
  // TRUE ignores case, so "Tool.EXE" matches "tool.exe".
  return ::CompareStringOrdinal(a, -1, b.c_str(), static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

class Win32SetupProbe final : public SetupProbe {
 public:
  DeviceNodeAccess ExamineDeviceNode(const std::string&) override { return {}; }

  bool ProgramRuns(std::string_view name) override {
    const Handle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (snapshot.get() == INVALID_HANDLE_VALUE) return false;
    // Snapshot entries hold the executable's file name with its extension, so "tool" is looked for
    // as "tool.exe".
    const std::wstring wanted = fs::path(name).wstring() + kProgramSuffix;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more;
         more = ::Process32NextW(snapshot.get(), &entry)) {
      if (SameName(entry.szExeFile, wanted)) return true;
    }
    return false;
  }

  FolderState ExamineFolder(const fs::path& folder, FolderUse use) override {
    fs::path path = folder;
    // Trailing separators go first: "C:\data\" becomes "C:\data", so the status and parent are the
    // folder's own.
    while (path.has_relative_path() && !path.has_filename())
      path = path.parent_path();
    fs::file_status status;
    if (Exists(path, status)) {
      return fs::is_directory(status) ? FolderState::kUsable : FolderState::kNotFolder;
    }
    const fs::path parent =
        use == FolderUse::kWithParents ? NearestExisting(path.parent_path()) : path.parent_path();
    return !parent.empty() && Exists(parent, status) && fs::is_directory(status)
               ? FolderState::kCreatable
               : FolderState::kNoWritableParent;
  }

  std::optional<FileSystemRoom> RoomAt(const fs::path& folder) override {
    const fs::path existing = NearestExisting(folder);
    if (existing.empty()) return std::nullopt;
    ULARGE_INTEGER available{};
    // The target may not exist yet, so free space and volume come from its nearest existing
    // ancestor.
    if (!::GetDiskFreeSpaceExW(existing.c_str(), &available, nullptr, nullptr)) {
      return std::nullopt;
    }
    std::array<wchar_t, MAX_PATH + 1> volume{};
    DWORD serial = 0;
    if (!::GetVolumePathNameW(existing.c_str(), volume.data(), static_cast<DWORD>(volume.size())) ||
        !::GetVolumeInformationW(volume.data(), nullptr, 0, &serial, nullptr, nullptr, nullptr,
                                 0)) {
      return std::nullopt;
    }
    return FileSystemRoom{available.QuadPart, serial};
  }
};

}  // namespace

std::unique_ptr<SetupProbe> MakeSystemSetupProbe(std::filesystem::path) {
  return std::make_unique<Win32SetupProbe>();
}

std::filesystem::path SystemProcessFolder() {
  return {};
}

std::vector<std::filesystem::path> UdevRuleFolders() {
  return {};
}

}  // namespace tandor
