/*
 * Places private folders under the user's temporary folder; no runtime folder exists here, so
 * UserRuntimeFolder yields an empty path.
 */
#include "platform/private_folder.h"

#include <system_error>

namespace tandor {

std::filesystem::path UserRuntimeFolder() {
  return {};
}

std::filesystem::path PrivateFolderPath(const std::string& name) {
  // GetTempPathW's folder lies in the user's own profile.
  std::error_code error;
  const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
  if (error || temporary.empty()) return {};
  return temporary / name;
}

bool MakePrivateFolder(const std::filesystem::path& folder, std::string& error) {
  std::error_code failure;
  std::filesystem::create_directory(folder, failure);
  // A folder that already exists counts as made; any other failure leaves the system's message in
  // `error`.
  if (!failure || failure == std::errc::file_exists) return true;
  error = failure.message();
  return false;
}

}  // namespace tandor
