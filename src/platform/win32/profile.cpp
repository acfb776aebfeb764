#include "platform/profile.h"

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "platform/win32/wide_text.h"

namespace tandor {

std::string ReadProfileString(const std::string& file_path, std::string_view section,
                              std::string_view key, std::string_view default_value,
                              size_t buffer_chars) {
  if (buffer_chars == 0) return {};
  // GetPrivateProfileStringW looks for a bare file name in the Windows folder; the system always
  // means a file relative to the current folder, as the POSIX reader does.
  std::error_code error;
  const std::filesystem::path path =
      std::filesystem::absolute(win32::WideFromUtf8(file_path), error);
  if (error) return std::string(default_value);
  const DWORD size = static_cast<DWORD>(std::min<size_t>(buffer_chars, 0x7FFFFFFF));
  std::vector<wchar_t> buffer(size, L'\0');
  const std::wstring section_wide = win32::WideFromUtf8(section);
  const std::wstring key_wide = win32::WideFromUtf8(key);
  const std::wstring default_wide = win32::WideFromUtf8(default_value);
  const DWORD length =
      ::GetPrivateProfileStringW(section_wide.c_str(), key_wide.c_str(), default_wide.c_str(),
                                 buffer.data(), size, path.wstring().c_str());
  std::wstring_view value(buffer.data(), std::min(length, size - 1));
  // The cut counts UTF-16 units and may split a surrogate pair; half a character is dropped
  // rather than turned into a replacement character.
  if (!value.empty() && value.back() >= 0xD800 && value.back() <= 0xDBFF) value.remove_suffix(1);
  return win32::Utf8FromWide(value);
}

}  // namespace tandor
