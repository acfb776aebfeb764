#include "package/folder_creation.h"

#include <filesystem>
#include <system_error>

#include "config/path_text.h"

namespace tandor {

bool CreateFolder(const std::string& folder, std::string* error) {
  std::error_code failure;
  std::filesystem::create_directory(PathFromText(folder), failure);
  // A file of that name also gives "already exists" on Windows; whatever is written into the
  // folder afterwards then fails there.
  if (!failure || failure == std::errc::file_exists) return true;
  if (error != nullptr) *error = failure.message();
  return false;
}

}  // namespace tandor
