// Creating one folder level the way the system relies on: a folder that already exists counts as
// created (Windows reports it as ERROR_ALREADY_EXISTS, and the callers go on). A new folder is the
// user's alone (0700 on POSIX), and on POSIX a link in the folder's place is refused: the files
// written into it would land wherever it leads.
#pragma once

#include <string>

namespace tandor {

// Creates the folder `folder` (a path text, "\" as separator; its parent must exist). true: it
// was created or already exists; false: any other failure, with the reason in `error` if given.
bool CreateFolder(const std::string& folder, std::string* error = nullptr);

}  // namespace tandor
