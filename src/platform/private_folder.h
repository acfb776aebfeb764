// The user's private folder for the program's work files. The temporary folder is shared by every
// account of a POSIX system: a folder of a fixed name there could be made first by another
// account, or be a link it planted, and whatever the program unpacks or saves there would then be
// theirs to read or to lead elsewhere. The private folder is named per user, belongs to the user
// and is closed to everyone else, or the program does not use it.
#pragma once

#include <filesystem>
#include <string>

namespace tandor {

// The user's runtime folder: POSIX: $XDG_RUNTIME_DIR when it is an absolute path to a folder
// (not a link) of the user's own; else empty. Windows: always empty.
std::filesystem::path UserRuntimeFolder();

// Where the private folder named `name` goes. POSIX: UserRuntimeFolder()/<name>, else
// <temporary folder>/<name>-<user id>; Windows: <temporary folder>\<name> (the user's own
// temporary folder). Empty when the system names no temporary folder.
std::filesystem::path PrivateFolderPath(const std::string& name);

// Creates `folder` (one level, its parent must exist) as a private folder, or checks the one that
// is there. POSIX: created with mode 0700; one that is there must be a folder, not a link,
// owned by the user and not writable by group or others (others may have left files in it);
// a folder of the user's that others may only read is made 0700. Windows: created, and one that
// is there accepted, as CreateDirectoryW with "already exists" does. false: why, in `error`
// ("it is a symbolic link", ...).
bool MakePrivateFolder(const std::filesystem::path& folder, std::string& error);

}  // namespace tandor
