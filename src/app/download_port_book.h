// Which saved backup belongs to a device that a failed run left in download mode. Such a device
// cannot say who it is, so a run over several devices cannot choose its backup by identity; it
// goes by the COM numbers the device had when its run failed, which the system keeps for the same
// device on the same USB socket. The book is a small JSON file in the store of saved backups:
// {"ports": {"8": "<backup folder>", ...}}. A backup that was restored since is no longer named.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tandor {

class DownloadPortBook {
 public:
  explicit DownloadPortBook(const std::filesystem::path& store_root);

  // The unrestored backup a device on `com` left, or empty.
  std::string BackupFor(int32_t com) const;
  // The ports noted with the backup in `folder`: the numbers the device showed in that run.
  std::vector<int32_t> PortsOf(const std::string& folder) const;
  // Notes that the device on the ports `coms` left its data in `folder`. false: the book could not
  // be written (`error` says why); the backup itself is not touched.
  bool Remember(const std::vector<int32_t>& coms, const std::string& folder,
                std::string& error) const;

 private:
  std::filesystem::path file_;
};

}  // namespace tandor
