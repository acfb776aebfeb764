// UTF-8 and the UTF-16 of the Win32 "W" calls. Text is UTF-8 everywhere else in the system; it
// becomes wide only at the call that needs it.
#pragma once

#include <string>
#include <string_view>

namespace tandor::win32 {

// Invalid sequences become U+FFFD, as MultiByteToWideChar/WideCharToMultiByte substitute them.
std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);

}  // namespace tandor::win32
