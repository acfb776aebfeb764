// Code page conversions with MultiByteToWideChar and WideCharToMultiByte; kAnsiCodePage is CP_ACP,
// the system's ANSI code page.
#include "platform/code_page.h"

#include <windows.h>

#include <climits>

#include "platform/win32/wide_text.h"

namespace tandor {
namespace {

// Some code pages (the ISO-2022 family, symbol) refuse every flag; they convert without checks.
int ToWide(unsigned code_page, DWORD flags, std::string_view bytes, wchar_t* out, int out_size) {
  const int size = static_cast<int>(bytes.size());
  int length = ::MultiByteToWideChar(code_page, flags, bytes.data(), size, out, out_size);
  if (length == 0 && flags != 0 && ::GetLastError() == ERROR_INVALID_FLAGS) {
    length = ::MultiByteToWideChar(code_page, 0, bytes.data(), size, out, out_size);
  }
  return length;
}

bool ToWideChecked(unsigned code_page, std::string_view bytes, std::wstring& wide) {
  wide.clear();
  if (bytes.empty()) return ::IsValidCodePage(code_page) || code_page == CP_ACP;
  if (bytes.size() > INT_MAX) return false;
  const int length = ToWide(code_page, MB_ERR_INVALID_CHARS, bytes, nullptr, 0);
  if (length <= 0) return false;
  wide.resize(static_cast<size_t>(length));
  return ToWide(code_page, MB_ERR_INVALID_CHARS, bytes, wide.data(), length) == length;
}

// UTF-8 reports characters it cannot hold as errors; every other code page through the default
// character it substituted. Best-fit mappings ("é" to "e") would change a text silently.
int FromWide(unsigned code_page, std::wstring_view text, char* out, int out_size, BOOL* lossy) {
  const int size = static_cast<int>(text.size());
  if (code_page == CP_UTF8) {
    return ::WideCharToMultiByte(code_page, WC_ERR_INVALID_CHARS, text.data(), size, out, out_size,
                                 nullptr, nullptr);
  }
  int length = ::WideCharToMultiByte(code_page, WC_NO_BEST_FIT_CHARS, text.data(), size, out,
                                     out_size, nullptr, lossy);
  if (length == 0 && ::GetLastError() == ERROR_INVALID_FLAGS) {
    length =
        ::WideCharToMultiByte(code_page, 0, text.data(), size, out, out_size, nullptr, nullptr);
  }
  return length;
}

bool FromWideChecked(unsigned code_page, std::wstring_view text, std::string& bytes) {
  bytes.clear();
  if (text.empty()) return ::IsValidCodePage(code_page) || code_page == CP_ACP;
  if (text.size() > INT_MAX) return false;
  BOOL lossy = FALSE;
  const int length = FromWide(code_page, text, nullptr, 0, &lossy);
  if (length <= 0 || lossy) return false;
  bytes.resize(static_cast<size_t>(length));
  return FromWide(code_page, text, bytes.data(), length, &lossy) == length && !lossy;
}

// Conversions that substitute, as the system's device texts do: what does not convert becomes
// the code page's default character ('?') or U+FFFD.
std::wstring AnsiToWide(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > INT_MAX) return {};
  const int size = static_cast<int>(bytes.size());
  const int length = ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, wide.data(), length);
  return wide;
}

std::string WideToAnsi(std::wstring_view text) {
  if (text.empty() || text.size() > INT_MAX) return {};
  const int size = static_cast<int>(text.size());
  const int length =
      ::WideCharToMultiByte(CP_ACP, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return {};
  std::string bytes(static_cast<size_t>(length), '\0');
  ::WideCharToMultiByte(CP_ACP, 0, text.data(), size, bytes.data(), length, nullptr, nullptr);
  return bytes;
}

}  // namespace

bool CodePageToUtf16(unsigned code_page, std::string_view bytes, std::u16string& text) {
  std::wstring wide;
  const bool converted = ToWideChecked(code_page, bytes, wide);
  text.assign(wide.begin(), wide.end());
  return converted;
}

bool Utf16ToCodePage(unsigned code_page, std::u16string_view text, std::string& bytes) {
  const std::wstring wide(text.begin(), text.end());
  return FromWideChecked(code_page, wide, bytes);
}

std::string AnsiToUtf8(std::string_view bytes) {
  return win32::Utf8FromWide(AnsiToWide(bytes));
}

std::string Utf8ToAnsi(std::string_view text) {
  return WideToAnsi(win32::WideFromUtf8(text));
}

}  // namespace tandor
