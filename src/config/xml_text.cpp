#include "config/xml_text.h"

#include "config/html_entities.h"

namespace tandor {
namespace {

// A reference holds at most this many characters between "&" and ";" ("thetasym", "#x10FFFF").
constexpr size_t kMaxReferenceChars = 9;

char32_t ParseNumber(std::u16string_view digits, unsigned base) {
  if (digits.empty()) return 0;
  char32_t value = 0;
  for (const char16_t c : digits) {
    unsigned digit = 0;
    if (c >= u'0' && c <= u'9') {
      digit = static_cast<unsigned>(c - u'0');
    } else if (base == 16 && c >= u'a' && c <= u'f') {
      digit = static_cast<unsigned>(c - u'a' + 10);
    } else {
      return 0;
    }
    value = value * base + digit;  // at most 8 digits: no overflow
  }
  return value;
}

// The code point of a reference's folded name, 0 when it names nothing usable.
char32_t ResolveReference(std::u16string_view name) {
  char32_t code = 0;
  if (name.starts_with(u"#x")) {
    code = ParseNumber(name.substr(2), 16);
  } else if (name.starts_with(u"#")) {
    code = ParseNumber(name.substr(1), 10);
  } else {
    code = LookupEntity(std::string(name.begin(), name.end()));
  }
  if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return code;
}

void AppendCodePoint(char32_t code, std::u16string& out) {
  if (code >= 0x10000) {
    out += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
    out += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
  } else {
    out += static_cast<char16_t>(code);
  }
}

// The reference starting at text[amp] ("&"), folded to lower case, when it is closed by ";"
// within the length limit; its length through ";" goes to `length`.
bool CollectReference(std::u16string_view text, size_t amp, std::u16string& name, size_t& length) {
  name.clear();
  for (size_t i = amp + 1; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u';') {
      length = i - amp + 1;
      return !name.empty();
    }
    if (c >= 0x80 || name.size() == kMaxReferenceChars) return false;
    name += (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
  }
  return false;
}

bool IsNameStart(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c == u':' ||
         c == u'#' || c >= 0x80;
}

bool IsNameChar(char16_t c) {
  return IsNameStart(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.';
}

bool StartsWellFormedReference(std::u16string_view text, size_t amp) {
  size_t i = amp + 1;
  if (i >= text.size() || !IsNameStart(text[i])) return false;
  while (++i < text.size() && IsNameChar(text[i])) {
  }
  return i < text.size() && text[i] == u';';
}

}  // namespace

std::u16string DecodeCharacterReferences(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  std::u16string name;
  for (size_t i = 0; i < text.size(); ++i) {
    size_t length = 0;
    if (text[i] == u'&' && CollectReference(text, i, name, length)) {
      if (const char32_t code = ResolveReference(name)) {
        AppendCodePoint(code, out);
        i += length - 1;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::u16string EscapeText(std::u16string_view text, unsigned flags) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'<') {
      out += u"&lt;";
    } else if (c == u'>') {
      out += u"&gt;";
    } else if (c == u'&') {
      const bool keep = (flags & kEscapeKeepReferences) && StartsWellFormedReference(text, i);
      out += keep ? u"&" : u"&amp;";
    } else if ((flags & kEscapeAttribute) && c == u'\'') {
      out += u"&apos;";
    } else if ((flags & kEscapeAttribute) && c == u'"') {
      out += u"&quot;";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace tandor
