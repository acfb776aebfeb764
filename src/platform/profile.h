// Reading a value from an INI file, with the rules of Windows' GetPrivateProfileStringW: a
// section and a key (both matched without regard to ASCII case), a default, and a buffer of
// `buffer_chars` UTF-16 characters that cuts longer values to buffer_chars - 1. Any miss (no
// file, no section, no key) gives the default.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tandor {

std::string ReadProfileString(const std::string& file_path, std::string_view section,
                              std::string_view key, std::string_view default_value,
                              size_t buffer_chars);

}  // namespace tandor
