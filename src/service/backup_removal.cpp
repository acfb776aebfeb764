#include "service/backup_removal.h"

#include "service/backup_layout.h"
#include "service/efs_item_files.h"
#include "service/local_files.h"

namespace tandor {

void RemoveBackup(const std::string& folder, int channel) {
  RemoveLocalFile(folder + "\\" + NvBackupFileName(channel));
  RemoveLocalFile(folder + "\\" + std::string(backup_layout::kWifiMacFile));
  // The sub-folders are the backup's own: everything in them goes.
  DeleteFolderTree(folder + std::string(backup_layout::kEfsItemFolder));
  DeleteFolderTree(folder + std::string(backup_layout::kWifiCalFolder));
  RemoveEmptyFolder(folder);
}

}  // namespace tandor
