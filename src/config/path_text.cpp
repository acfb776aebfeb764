/*
 * Converts UTF-8 path text into a filesystem path through UTF-16. Where the platform separator is
 * not "\", every backslash becomes that separator.
 */
#include "config/path_text.h"

#include <algorithm>

#include "platform/code_page.h"

namespace tandor {

std::filesystem::path PathFromText(std::string_view text) {
  std::u16string wide = Utf8ToUtf16(text);
  constexpr auto kSeparator = std::filesystem::path::preferred_separator;
  if constexpr (kSeparator != '\\') {
    std::replace(wide.begin(), wide.end(), u'\\', static_cast<char16_t>(kSeparator));
  }
  return std::filesystem::path(wide);
}

}  // namespace tandor
