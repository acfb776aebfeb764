/*
 * Wraps CreatePrivateFolder for path texts; a failure's reason reaches the caller only when error
 * is non-null.
 */
#include "package/folder_creation.h"

#include "config/path_text.h"
#include "platform/data_files.h"

namespace tandor {

bool CreateFolder(const std::string& folder, std::string* error) {
  std::string reason;
  if (CreatePrivateFolder(PathFromText(folder), reason)) return true;
  if (error != nullptr) *error = std::move(reason);
  return false;
}

}  // namespace tandor
