#include "cli/backup_folder.h"

#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "config/path_text.h"
#include "service/backup_layout.h"

namespace tandor::cli {

namespace {

namespace fs = std::filesystem;

// The only channel the command line uses.
constexpr int kChannel = 0;
// Inside DIR, so that moving a finished backup in never crosses a file system; the leading dot
// keeps it out of a plain listing.
constexpr char kStagingFolder[] = ".backup-in-progress";
// Inside the staging folder: DIR's earlier entries while the new ones move in.
constexpr char kEarlierFolder[] = ".earlier";

bool Exists(const fs::path& path) {
  std::error_code ignored;
  return fs::exists(fs::symlink_status(path, ignored));
}

// Renames done so far, undone in reverse order when a later one fails.
class Moves {
 public:
  bool Move(const fs::path& from, const fs::path& to, std::string& error) {
    std::error_code code;
    fs::rename(from, to, code);
    if (code) {
      error = from.string() + ": " + code.message();
      return false;
    }
    done_.emplace_back(from, to);
    return true;
  }
  void Undo() {
    for (auto move = done_.rbegin(); move != done_.rend(); ++move) {
      std::error_code ignored;
      fs::rename(move->second, move->first, ignored);
    }
    done_.clear();
  }

 private:
  std::vector<std::pair<fs::path, fs::path>> done_;
};

}  // namespace

bool HoldsBackup(const std::string& folder) {
  const fs::path path = PathFromText(folder);
  for (const std::string& name : BackupEntryNames(kChannel)) {
    if (Exists(path / name)) return true;
  }
  return false;
}

BackupStaging::BackupStaging(std::string folder)
    : folder_(std::move(folder)), staging_(folder_ + kStagingFolder + "\\") {}

BackupStaging::~BackupStaging() {
  std::error_code ignored;
  fs::remove_all(PathFromText(staging_), ignored);
}

bool BackupStaging::Prepare(std::string& error) {
  const fs::path staging = PathFromText(staging_);
  std::error_code code;
  fs::create_directories(PathFromText(folder_), code);
  if (!code) fs::remove_all(staging, code);
  if (!code) fs::create_directory(staging, code);
  if (code) error = code.message();
  failure_ = code;
  return !code;
}

bool BackupStaging::Commit(std::string& error) {
  const fs::path folder = PathFromText(folder_);
  const fs::path staging = PathFromText(staging_);
  const fs::path earlier = staging / kEarlierFolder;
  std::error_code code;
  fs::create_directory(earlier, code);
  if (code) {
    error = code.message();
    return false;
  }
  Moves moves;
  const std::vector<std::string> names = BackupEntryNames(kChannel);
  for (const std::string& name : names) {
    if (Exists(folder / name) && !moves.Move(folder / name, earlier / name, error)) {
      moves.Undo();
      return false;
    }
  }
  for (const std::string& name : names) {
    if (Exists(staging / name) && !moves.Move(staging / name, folder / name, error)) {
      moves.Undo();
      return false;
    }
  }
  // The earlier backup goes with the staging folder.
  fs::remove_all(staging, code);
  return true;
}

}  // namespace tandor::cli
