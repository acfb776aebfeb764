#include "service/backup_removal.h"

#include "service/backup_layout.h"
#include "service/efs_item_files.h"
#include "service/local_files.h"

namespace tandor {

void RemoveBackup(const std::string& folder, int channel) {
  for (const std::string& name : BackupEntryNames(channel)) {
    const std::string path = folder + "\\" + name;
    // The sub-folders are the backup's own: everything in them goes.
    if (FolderExists(path)) {
      DeleteFolderTree(path);
    } else {
      RemoveLocalFile(path);
    }
  }
  RemoveEmptyFolder(folder);
}

}  // namespace tandor
