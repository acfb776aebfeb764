/*
 * Turns an OsError into readable text: the operation, the system's message for its code and the
 * code itself, or "no error" for a zero code.
 */
#include "platform/os_error.h"

#include <windows.h>

#include <string_view>

#include "platform/text_format.h"
#include "platform/win32/wide_text.h"

namespace tandor {
namespace {

// The system's text for an error code, without its trailing line break.
std::string SystemMessage(int code) {
  wchar_t buffer[512] = {};
  const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, static_cast<DWORD>(code), 0, buffer,
                                        static_cast<DWORD>(std::size(buffer)), nullptr);
  std::wstring_view text(buffer, length);
  // Trailing line breaks, spaces and full stops are cut, so a message ending ".\r\n" loses all
  // three characters.
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' ||
                           text.back() == L'.')) {
    text.remove_suffix(1);
  }
  // When the system has no text for the code, FormatMessageW returns 0, the view is empty and
  // "unknown error" stands in.
  return text.empty() ? std::string("unknown error") : win32::Utf8FromWide(text);
}

}  // namespace

std::string OsError::Describe() const {
  if (code == 0) return "no error";
  return Format("%s failed: %s (%d)", operation, SystemMessage(code).c_str(), code);
}

}  // namespace tandor
