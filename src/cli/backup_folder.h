// The backup folder DIR of `backup DIR` and `restore DIR`: whether it holds a backup, and a backup
// made beside it and moved in only once it is whole.
#pragma once

#include <string>
#include <system_error>

namespace tandor::cli {

// Whether `folder` (a path text) holds any entry of a backup; false also when it does not exist.
bool HoldsBackup(const std::string& folder);

// The service empties the backup folder's entries before it writes new ones, so a backup that
// failed half-way (the device unplugged) would take the earlier good backup with it. The service
// writes into a staging folder inside DIR instead (the same file system, so that moving the
// entries in is a rename); only a finished backup replaces DIR's entries, and a failed one leaves
// DIR as it was.
class BackupStaging {
 public:
  // `folder`: DIR as a path text ending with the separator.
  explicit BackupStaging(std::string folder);
  // Removes the staging folder, whatever it holds: a failed backup leaves nothing behind.
  ~BackupStaging();
  BackupStaging(const BackupStaging&) = delete;
  BackupStaging& operator=(const BackupStaging&) = delete;

  // Creates DIR where missing and the staging folder empty (one left by an interrupted run is
  // emptied). false: the reason in `error`, and its code in failure().
  bool Prepare(std::string& error);
  // The system's code of the last failure of Prepare, for a reason in the user's language.
  std::error_code failure() const { return failure_; }
  // The staging folder as a path text ending with the separator: where the service writes.
  const std::string& staging() const { return staging_; }
  // Replaces DIR's backup entries by the staged ones as a whole: an entry the new backup lacks is
  // removed too, so that no file of an earlier backup (perhaps of another device) joins it. When a
  // move fails, the entries moved so far go back and DIR keeps its earlier backup. false: the
  // reason in `error`.
  bool Commit(std::string& error);

 private:
  std::string folder_;
  std::string staging_;
  std::error_code failure_;
};

}  // namespace tandor::cli
