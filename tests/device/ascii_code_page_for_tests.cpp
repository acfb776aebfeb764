// ASCII-only stand-in for the platform code page conversions, linked into the device tests alone
// while the POSIX conversions are not part of libtandor. Bytes above 0x7F become '?'.
#include <string>
#include <string_view>

#include "platform/code_page.h"

namespace tandor {
namespace {

std::string AsciiOnly(std::string_view bytes) {
  std::string text(bytes);
  for (char& c : text) {
    if (static_cast<unsigned char>(c) > 0x7F) c = '?';
  }
  return text;
}

}  // namespace

std::string AnsiToUtf8(std::string_view bytes) {
  return AsciiOnly(bytes);
}

std::string Utf8ToAnsi(std::string_view text) {
  return AsciiOnly(text);
}

}  // namespace tandor
