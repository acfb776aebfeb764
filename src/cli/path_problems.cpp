/*
 * Turns a failed creation or opening of a path the user named into a reason in the user's
 * language. FolderProblem and FileProblem look at what is on disk around the path and pick a
 * translated text, falling back to the system's own message only where none fits.
 * CreateParentFolders makes the folders above a named folder and, when that fails, takes its
 * reason from FolderProblem.
 */
#include "cli/path_problems.h"

#include "cli/cli_texts.h"

namespace tandor::cli {

namespace fs = std::filesystem;

namespace {

// The nearest of `path` and the folders above it that exists; empty when none does.
fs::path NearestExisting(fs::path path) {
  // A failed status call yields an unknown status, which exists() takes as absent, so the walk
  // simply moves up; symlink_status makes a dangling link count as existing.
  std::error_code ignored;
  while (!path.empty()) {
    if (fs::exists(fs::symlink_status(path, ignored))) return path;
    // A root such as "/" has no relative part and is its own parent, so without this stop the loop
    // would never end.
    if (!path.has_relative_path()) break;
    path = path.parent_path();
  }
  return {};
}

bool IsPermissionFailure(std::error_code code) {
  return code == std::errc::permission_denied || code == std::errc::read_only_file_system ||
         code == std::errc::operation_not_permitted;
}

}  // namespace

std::string FolderProblem(const fs::path& folder, std::error_code code, uint8_t language) {
  std::error_code ignored;
  // The folder, or a folder above it, is a file: the system says "File exists" or "Not a
  // directory".
  const fs::path nearest = NearestExisting(fs::absolute(folder, ignored));
  // Example: for "/tmp/a.txt/sub" with a.txt a file, the nearest existing path is "/tmp/a.txt",
  // which is no directory, so the reason is "not a folder" whatever the code says.
  if (!nearest.empty() && !fs::is_directory(nearest, ignored)) {
    return std::string(Text(CliText::kReasonNotAFolder, language));
  }
  if (IsPermissionFailure(code)) return std::string(Text(CliText::kReasonNoPermission, language));
  // Any other failure keeps the system's message, which is English only.
  return code.message();
}

std::string FileProblem(const fs::path& file, uint8_t language) {
  std::error_code ignored;
  if (fs::is_directory(file, ignored))
    return std::string(Text(CliText::kReasonIsAFolder, language));
  const fs::path parent = fs::absolute(file, ignored).parent_path();
  if (!fs::exists(parent, ignored)) return std::string(Text(CliText::kReasonNoFolder, language));
  if (!fs::is_directory(parent, ignored)) {
    return std::string(Text(CliText::kReasonNotAFolder, language));
  }
  // A directory, a missing parent and a parent that is a file are ruled out above, so the reason
  // left is taken to be permission.
  return std::string(Text(CliText::kReasonNoPermission, language));
}

bool CreateParentFolders(const fs::path& folder, uint8_t language, std::string& problem) {
  std::error_code code;
  fs::path path = fs::absolute(folder, code);
  // Nothing is created when the path cannot be made absolute; true lets the caller go on to its
  // own attempt.
  if (code) return true;
  // "DIR/" names DIR.
  if (!path.has_filename()) path = path.parent_path();
  const fs::path parent = path.parent_path();
  if (parent.empty()) return true;
  // An existing parent is no error, so a second call does nothing.
  fs::create_directories(parent, code);
  if (!code) return true;
  problem = FolderProblem(parent, code, language);
  return false;
}

}  // namespace tandor::cli
