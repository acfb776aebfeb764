// Why a folder or a file the user named cannot be used, in the user's language: the system's own
// messages are English only and say "File exists" where the user named a file as a folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

namespace tandor::cli {

// Why the folder `folder` could not be created or written (`code`: the system's failure).
std::string FolderProblem(const std::filesystem::path& folder, std::error_code code,
                          uint8_t language);

// Why the file `file` cannot be opened for writing (checked after the opening failed).
std::string FileProblem(const std::filesystem::path& file, uint8_t language);

// Creates the folders above `folder` that are missing, so that a folder the user names may lie
// in a new place, as `mkdir -p` would make it. false: why, in `problem`.
bool CreateParentFolders(const std::filesystem::path& folder, uint8_t language,
                         std::string& problem);

}  // namespace tandor::cli
