// The user's data files on the host: reading a file that must be a plain file and nothing else,
// and writing one whole or not at all. A backup folder may name anything: a link to a file
// outside it, a FIFO that would block a read for ever, a device; these calls never follow a final
// link, never block on an entry that is not a plain file, and never leave a half-written file
// where a whole one stood.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

namespace tandor {

// Reads the plain file at `path` whole into `bytes`. false, with a short English reason in
// `error` ("is a symbolic link", "is not a plain file", "is larger than 4096 bytes", or the
// system's error), when it is anything else, larger than `max_bytes`, or cannot be read whole.
bool ReadPlainFile(const std::filesystem::path& path, size_t max_bytes, std::vector<uint8_t>& bytes,
                   std::string& error);

// Replaces (or creates) the file at `path` with `bytes` as a whole: the bytes go into a new file
// beside it, reach the disk, and only then take its name, so that a crash leaves either the old
// file or the new one. The new file is readable and writable by its owner only, where the system
// has such modes. false: the reason in `error`; the old file is then untouched.
bool WriteFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                         std::string& error);

// Makes a file's contents (or a folder's entries) reach the disk before it returns. false: the
// reason in `error`.
bool SyncToDisk(const std::filesystem::path& path, std::string& error);

// Makes `path` an empty plain file for the user's data, ready to be written from its start; where
// the system has such modes, only its owner may read and write it. A plain file there is cut to
// nothing and made owner-only; a link there, or a file that has other names too, is removed and a
// new file made in its place, so that what is written never reaches the link's target or the
// other names' file. Anything else there (a folder, a FIFO) and a file that may not be written are
// refused. false: the reason in `error`.
bool MakeEmptyPrivateFile(const std::filesystem::path& path, std::string& error);

// MakeEmptyPrivateFile, then the file open for binary writing; not open when that failed.
std::ofstream OpenPrivateFile(const std::filesystem::path& path);

// Writes `bytes` as the whole content of the file at `path`, made as by MakeEmptyPrivateFile.
// false: the reason in `error` (a short write leaves a cut file).
bool WritePrivateFile(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                      std::string& error);

// Creates the folder `path` (one level; its parent must exist) for the user's data, owner-only
// where the system has such modes. A folder already there counts as created and keeps its mode.
// POSIX refuses a link there (what is written into it would land wherever it leads) and anything
// else that is not a folder; Windows keeps its own meaning: whatever has the name counts as
// there. false: the reason in `error`.
bool CreatePrivateFolder(const std::filesystem::path& path, std::string& error);

}  // namespace tandor
