// The last look at a package file before it goes to the device: the file in the work folder must
// still hold the bytes the build recorded in the package manifest. Start-up checked every file
// as it unpacked them; this catches a file changed in the folder since, whatever changed it.
#pragma once

#include <string>

namespace tandor {

class ChannelContext;

// Whether the package file at `path_text` (a path text of the system) holds the bytes the
// package manifest records for its name. true when the service was given no manifest. false: the
// channel's log names the file and says that it differs from the package, and the failure reason
// says what to do; nothing is to be sent of it.
[[nodiscard]] bool PackageFileIntact(const ChannelContext& context, const std::string& path_text);

}  // namespace tandor
