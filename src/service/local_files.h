// The backup folder's files on the host: whole-file reads and writes, folder listings and checks.
// Every path is a text formed the Windows way; none of these throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tandor {

bool FolderExists(const std::string& folder);
// Creates the folder (and its parents), each new level the user's alone (0700 on POSIX); true
// also when it exists already.
bool CreateFolderWithParents(const std::string& folder);
// The size of a plain file; nothing when it is missing or not a plain file.
std::optional<uint64_t> LocalFileSize(const std::string& path);
// The whole file into `bytes`. false: missing, unreadable, or longer than `max_bytes`.
bool ReadLocalFile(const std::string& path, size_t max_bytes, std::vector<uint8_t>& bytes);
// Creates or replaces the file with `bytes`, readable by the user alone (0600 on POSIX) and never
// written through a link (WritePrivateFile). false: it could not be written whole.
bool WriteLocalFile(const std::string& path, std::span<const uint8_t> bytes);
void RemoveLocalFile(const std::string& path);
// Removes the folder only when it is a folder (not a link to one) with nothing in it.
void RemoveEmptyFolder(const std::string& folder);
// The names of the plain files in `folder`, sorted, without folders and hidden files (names that
// start with "."). Nothing when the folder cannot be listed.
std::optional<std::vector<std::string>> PlainFileNames(const std::string& folder);

}  // namespace tandor
