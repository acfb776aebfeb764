// Paths travel through the system as UTF-8 texts formed the Windows way, by concatenation with
// "\" ("%s\%s" of a folder and a file name). PathFromText turns such a text into a file-system
// path: from UTF-16, so that no code page stands in between, and with "\" read as the separator
// where the platform's separator is another.
#pragma once

#include <filesystem>
#include <string_view>

namespace tandor {

std::filesystem::path PathFromText(std::string_view text);

}  // namespace tandor
