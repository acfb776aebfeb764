// A Windows command line split into its arguments as the system splits it (quotes, backslashes).
#pragma once

#include <string>
#include <vector>

namespace tandor {

// The arguments of `command_line` (as GetCommandLineW returns it, program name first); none when
// the system cannot split it.
std::vector<std::wstring> SplitCommandLine(const wchar_t* command_line);

}  // namespace tandor
