// Creating one folder level the way the system relies on: a folder that already exists counts as
// created (Windows reports it as ERROR_ALREADY_EXISTS, and the callers go on).
#pragma once

#include <string>

namespace tandor {

// Creates the folder `folder` (a path text, "\" as separator; its parent must exist). true: it
// was created or already exists; false: any other failure, with the reason in `error` if given.
bool CreateFolder(const std::string& folder, std::string* error = nullptr);

}  // namespace tandor
