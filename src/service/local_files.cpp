/*
 * Host-side file helpers built on std::filesystem's error_code overloads, so failures become false
 * or nothing rather than exceptions. Text paths become fs::path through PathFromText. New folders
 * go through CreatePrivateFolder and written files through WritePrivateFile.
 */
#include "service/local_files.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "config/path_text.h"
#include "platform/code_page.h"
#include "platform/data_files.h"

namespace tandor {

namespace fs = std::filesystem;

bool FolderExists(const std::string& folder) {
  std::error_code error;
  return fs::is_directory(PathFromText(folder), error);
}

namespace {

// Each missing level is made the user's alone: the backup holds the device's identity.
bool CreatePrivateFolders(const fs::path& folder) {
  std::error_code error;
  if (fs::is_directory(folder, error)) return true;
  const fs::path parent = folder.parent_path();
  // The recursion climbs to the first existing ancestor and then creates levels on the way back
  // down. It stops at a root, whose parent is itself, and at a relative single-level name, whose
  // parent is empty.
  if (parent != folder && !parent.empty() && !CreatePrivateFolders(parent)) return false;
  std::string reason;
  // The reason text is dropped; callers see only false.
  return CreatePrivateFolder(folder, reason);
}

}  // namespace

bool CreateFolderWithParents(const std::string& folder) {
  fs::path path = PathFromText(folder);
  // "x\" names the folder x.
  while (path.has_relative_path() && !path.has_filename())
    path = path.parent_path();
  // The final FolderExists checks the caller's own text again, so true means the folder can be
  // found under the name the caller will use.
  return CreatePrivateFolders(path) && FolderExists(folder);
}

std::optional<uint64_t> LocalFileSize(const std::string& path) {
  std::error_code error;
  const fs::path file = PathFromText(path);
  if (!fs::is_regular_file(file, error)) return std::nullopt;
  // The file may vanish between the type check and this call; `error` then turns the size into
  // nothing.
  const uintmax_t size = fs::file_size(file, error);
  if (error) return std::nullopt;
  return static_cast<uint64_t>(size);
}

bool ReadLocalFile(const std::string& path, size_t max_bytes, std::vector<uint8_t>& bytes) {
  bytes.clear();
  const auto size = LocalFileSize(path);
  // A file exactly `max_bytes` long is still read; the limit is checked before any bytes are read.
  if (!size || *size > max_bytes) return false;
  std::ifstream file(PathFromText(path), std::ios::binary);
  if (!file) return false;
  bytes.resize(static_cast<size_t>(*size));
  file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A file that changed length under us is read as it was when measured, or not at all.
  if (file.gcount() != static_cast<std::streamsize>(bytes.size())) {
    bytes.clear();
    return false;
  }
  return true;
}

bool WriteLocalFile(const std::string& path, std::span<const uint8_t> bytes) {
  std::string reason;
  return WritePrivateFile(PathFromText(path), bytes, reason);
}

void RemoveLocalFile(const std::string& path) {
  std::error_code ignored;
  fs::remove(PathFromText(path), ignored);
}

void RemoveEmptyFolder(const std::string& folder) {
  fs::path path = PathFromText(folder);
  // "x\" names the folder x.
  while (path.has_relative_path() && !path.has_filename())
    path = path.parent_path();
  std::error_code error;
  // A link would go whatever its folder holds.
  if (!fs::is_directory(fs::symlink_status(path, error)) || !fs::is_empty(path, error) || error) {
    // An error from any of these checks also leaves the folder in place.
    return;
  }
  fs::remove(path, error);
}

std::optional<std::vector<std::string>> PlainFileNames(const std::string& folder) {
  std::error_code error;
  std::vector<std::string> names;
  // A folder that cannot be opened, or a failure in the middle of the listing, sets `error` and
  // ends the loop. The result is then nothing rather than a partial list.
  for (fs::directory_iterator entry(PathFromText(folder), error), end; !error && entry != end;
       entry.increment(error)) {
    std::error_code kind_error;
    // An entry whose kind cannot be read is skipped as not a plain file, without failing the whole
    // listing.
    if (!entry->is_regular_file(kind_error)) continue;
    std::string name = Utf16ToUtf8(entry->path().filename().u16string());
    if (name.empty() || name.front() == '.') continue;
    names.push_back(std::move(name));
  }
  if (error) return std::nullopt;
  // The sort compares the bytes of the UTF-8 names, so the order does not depend on the
  // directory's own order.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace tandor
