// Taking a backup away from its folder once the device has its data back. The folder is whatever
// the request names, and a restore may be pointed at any folder the user has, so only the entries
// the backup itself writes go; the folder goes with them only when nothing else is left in it.
#pragma once

#include <string>

namespace tandor {

// Removes the channel's NV backup file, the Wi-Fi MAC file and the EFS item and Wi-Fi calibration
// sub-folders from `folder`, then `folder` itself when it is left empty. Whatever cannot be
// removed stays; nothing is reported.
void RemoveBackup(const std::string& folder, int channel);

}  // namespace tandor
