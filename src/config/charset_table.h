// Charset names as documents declare them ("windows-1251", "UTF-8", "koi8-r") mapped to Windows
// code page numbers, the way the code page conversions know them.
#pragma once

#include <span>
#include <string_view>

namespace tandor {

// The code page of a charset name, matched without regard to ASCII case; 0 when the name is
// unknown.
unsigned CharsetToCodePage(std::string_view charset);

// Every row of the alias table: two digits of name length, five digits of code page, the name.
std::span<const std::string_view> CharsetAliasRows();

}  // namespace tandor
