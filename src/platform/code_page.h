// Conversions between text encodings. Inside the system text is UTF-8; the device and older files
// speak code pages (the ANSI code page for device texts and paths; any code page a document
// declares). Windows converts with MultiByteToWideChar/WideCharToMultiByte; POSIX with iconv,
// where the ANSI code page is windows-1251.
#pragma once

#include <string>
#include <string_view>

namespace tandor {

// The system's ANSI code page (Windows' CP_ACP).
inline constexpr unsigned kAnsiCodePage = 0;
inline constexpr unsigned kUtf8CodePage = 65001;

// Bytes in `code_page` to UTF-16. false: the code page is unknown here or the bytes are not valid
// in it (`text` is then unspecified).
bool CodePageToUtf16(unsigned code_page, std::string_view bytes, std::u16string& text);
// UTF-16 to bytes in `code_page`. false: unknown code page, or a character it cannot hold.
bool Utf16ToCodePage(unsigned code_page, std::u16string_view text, std::string& bytes);

// Device texts: ANSI code page bytes to and from UTF-8. Characters that do not convert become
// '?', as the Win32 calls substitute their default character.
std::string AnsiToUtf8(std::string_view bytes);
std::string Utf8ToAnsi(std::string_view text);

// UTF-8 and UTF-16, the same on every platform. Invalid sequences become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// Texts bounded in UTF-16 units ("255 wide characters"): the length of UTF-8 `text` in those
// units, and its longest leading part that fits `max_units` without splitting a character.
size_t Utf16Length(std::string_view text);
std::string CutToUtf16Units(std::string_view text, size_t max_units);

}  // namespace tandor
