// UTF-8 <-> UTF-16, written out by hand so that every platform converts alike: an invalid or
// truncated UTF-8 sequence, an overlong form, an encoded surrogate and a lone UTF-16 surrogate all
// become U+FFFD.
#include <cstdint>

#include "platform/code_page.h"

namespace tandor {
namespace {

// U+FFFD stands in for every sequence or surrogate that cannot be converted.
constexpr char32_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// Decodes one code point at `text[i]`, advancing `i` past what it used.
char32_t DecodeUtf8(std::string_view text, size_t& i) {
  // The lead byte decides how many continuation bytes follow; a stray continuation byte or a lead
  // of 0xF8 or above becomes U+FFFD after consuming just that one byte.
  const auto lead = static_cast<unsigned char>(text[i++]);
  if (lead < 0x80) return lead;
  size_t extra = 0;
  char32_t code = 0;
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, code = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, code = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, code = lead & 0x07, minimum = 0x10000;
  } else {
    return kReplacement;
  }
  // A missing or wrong continuation byte is not consumed, so decoding restarts on it: "\xC3A"
  // gives U+FFFD then 'A'.
  for (size_t k = 0; k < extra; ++k) {
    if (i >= text.size() || !IsContinuation(static_cast<unsigned char>(text[i]))) {
      return kReplacement;
    }
    code = (code << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
  }
  // An overlong form decodes below its minimum, as C0 80 gives 0, under 0x80; F5 to F7 leads
  // exceed 0x10FFFF.
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    return kReplacement;
  }
  return code;
}

void AppendUtf8(char32_t code, std::string& out) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  // Every code point uses at least as many bytes as the UTF-16 units it becomes, so this reserve
  // is never too small.
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const char32_t code = DecodeUtf8(text, i);
    // U+1F600 minus 0x10000 is 0xF600, giving the pair 0xD83D (0xD800 + 0x3D) and 0xDE00 (0xDC00 +
    // 0x200).
    if (code >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(code);
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    char32_t code = unit;
    // A high surrogate combines only with an immediately following low one: D83D DE00 gives
    // 0x10000 + (0x3D << 10 | 0x200) = U+1F600, and i skips the low unit.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      code = 0x10000 + ((static_cast<char32_t>(unit - 0xD800) << 10) | (text[i + 1] - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      code = kReplacement;
    }
    AppendUtf8(code, out);
  }
  return out;
}

// Counts the units Utf8ToUtf16 would produce, without building the string.
size_t Utf16Length(std::string_view text) {
  size_t units = 0;
  for (size_t i = 0; i < text.size();)
    units += DecodeUtf8(text, i) >= 0x10000 ? 2 : 1;
  return units;
}

std::string CutToUtf16Units(std::string_view text, size_t max_units) {
  size_t units = 0;
  size_t end = 0;
  for (size_t i = 0; i < text.size();) {
    const size_t width = DecodeUtf8(text, i) >= 0x10000 ? 2 : 1;
    // A code point that would not fit whole ends the cut, so a surrogate pair is never split: "a😀"
    // with max 2 gives "a".
    if (units + width > max_units) break;
    units += width;
    end = i;
  }
  return std::string(text.substr(0, end));
}

}  // namespace tandor
