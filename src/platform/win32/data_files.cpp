/*
 * Windows file operations that report failures as text. ReadPlainFile reads a size-bounded plain
 * file without following links; WriteFileAtomically writes a sibling ".new" file, flushes it and
 * renames it over the target; private files are first created empty through CreateFileW and then
 * filled through std::ofstream; SyncToDisk flushes an existing file. Handle closes every handle
 * opened here when it leaves scope, early returns included.
 */
#include "platform/data_files.h"

#include <windows.h>

#include <algorithm>

#include "platform/os_error.h"
#include "platform/text_format.h"
#include "platform/win32/wide_text.h"

namespace tandor {
namespace {

// Paths are wide on Windows; messages carry them as UTF-8.
std::string PathText(const std::filesystem::path& path) {
  return win32::Utf8FromWide(path.wstring());
}

std::string LastErrorText(const char* operation) {
  return OsError{operation, static_cast<int>(::GetLastError())}.Describe();
}

// "cannot create C:\...\file: CreateFileW failed: ...", as the POSIX layer words it.
std::string FailedOn(const char* what, const std::filesystem::path& path, const char* operation) {
  // The error text is taken before PathText runs, so the code it describes is the one the failed
  // call left.
  const std::string reason = LastErrorText(operation);
  return Format("cannot %s %s: %s", what, PathText(path).c_str(), reason.c_str());
}

// Closes a handle whatever happens.
class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  // CreateFileW returns INVALID_HANDLE_VALUE on failure, so only handles that were opened get
  // closed.
  ~Handle() {
    if (valid()) ::CloseHandle(handle_);
  }
  // Without copies, each handle is closed exactly once.
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

}  // namespace

bool ReadPlainFile(const std::filesystem::path& path, size_t max_bytes, std::vector<uint8_t>& bytes,
                   std::string& error) {
  bytes.clear();
  // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself rather than what it names.
  const Handle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.valid()) {
    error = LastErrorText("CreateFileW");
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file.get(), &info)) {
    error = LastErrorText("GetFileInformationByHandle");
    return false;
  }
  // With FILE_FLAG_OPEN_REPARSE_POINT a link is opened as itself, so its own attributes show it
  // and it is refused here.
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    error = "is a symbolic link";
    return false;
  }
  // Devices and pipes have another file type, and folders carry the directory attribute; both are
  // refused.
  if (::GetFileType(file.get()) != FILE_TYPE_DISK ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    error = "is not a plain file";
    return false;
  }
  const uint64_t size = (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  // Checked before resizing, so an oversized file never allocates its size.
  if (size > max_bytes) {
    error = Format("is larger than %zu bytes", max_bytes);
    return false;
  }
  bytes.resize(static_cast<size_t>(size));
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD got = 0;
    // Requests are at most 1 MiB (1 << 20), so each fits a DWORD.
    const DWORD wanted = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 20));
    // A read that returns 0 bytes means the file ended early; the loop stops and the size check
    // below reports it.
    if (!::ReadFile(file.get(), bytes.data() + done, wanted, &got, nullptr) || got == 0) break;
    done += got;
  }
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
  // "backup.dat" gets written as "backup.dat.new" beside it.
  fresh += L".new";
  ::DeleteFileW(fresh.c_str());  // what an interrupted write left
  {
    // CREATE_NEW fails if the stale ".new" could not be deleted; no sharing keeps others out while
    // it is written.
    const Handle file(::CreateFileW(fresh.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
      error = FailedOn("create", fresh, "CreateFileW");
      return false;
    }
    size_t done = 0;
    bool written = true;
    while (written && done < bytes.size()) {
      DWORD wrote = 0;
      const DWORD count = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 20));
      // A successful write of 0 bytes counts as failure, so the loop cannot spin forever.
      written = ::WriteFile(file.get(), bytes.data() + done, count, &wrote, nullptr) && wrote > 0;
      done += wrote;
    }
    // Flushing before the rename puts every byte on disk before the target is replaced; the
    // message names WriteFile for a failed flush too.
    if (!written || !::FlushFileBuffers(file.get())) {
      error = FailedOn("write", fresh, "WriteFile");
      ::DeleteFileW(fresh.c_str());
      return false;
    }
  }
  // The handle is already closed at the end of the block above; MOVEFILE_WRITE_THROUGH returns
  // only once the move is on disk.
  if (!::MoveFileExW(fresh.c_str(), path.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = FailedOn("rename", fresh, "MoveFileExW");
    ::DeleteFileW(fresh.c_str());
    return false;
  }
  return true;
}

bool MakeEmptyPrivateFile(const std::filesystem::path& path, std::string& error) {
  // The user's own folders are closed to other accounts by their access lists, which a new file
  // takes from its folder; a read-only file is refused, as a truncating open refuses it.
  const Handle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    error = FailedOn("create", path, "CreateFileW");
    return false;
  }
  return true;
}

// On failure the stream returned is closed, and the error text is dropped.
std::ofstream OpenPrivateFile(const std::filesystem::path& path) {
  std::string error;
  if (!MakeEmptyPrivateFile(path, error)) return {};
  return std::ofstream(path, std::ios::binary | std::ios::trunc);
}

bool WritePrivateFile(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                      std::string& error) {
  if (!MakeEmptyPrivateFile(path, error)) return false;
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  file.close();
  // Checked after close so that a failure while flushing at close is caught too.
  if (file.fail()) {
    error = Format("cannot write %s: it could not be written whole", PathText(path).c_str());
    return false;
  }
  return true;
}

bool CreatePrivateFolder(const std::filesystem::path& path, std::string& error) {
  std::error_code failure;
  // Creates only the last folder; a missing parent is an error.
  std::filesystem::create_directory(path, failure);
  // A file of that name gives "already exists" too; what is written into it then fails.
  if (!failure || failure == std::errc::file_exists) return true;
  error = Format("cannot create %s: %s", PathText(path).c_str(), failure.message().c_str());
  return false;
}

bool SyncToDisk(const std::filesystem::path& path, std::string& error) {
  // Folders cannot be flushed through a handle on Windows; their entries are written through.
  std::error_code code;
  // A folder returns success without being flushed.
  if (std::filesystem::is_directory(path, code)) return true;
  // FlushFileBuffers needs write access; sharing read and write lets the file be opened while
  // others hold it.
  const Handle file(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid() || !::FlushFileBuffers(file.get())) {
    error = LastErrorText("FlushFileBuffers");
    return false;
  }
  return true;
}

}  // namespace tandor
