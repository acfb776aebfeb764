#include "config/xml_encoding.h"

#include <algorithm>
#include <optional>

#include "config/charset_table.h"
#include "platform/code_page.h"

namespace tandor {
namespace {

constexpr unsigned kUtf16LeCodePage = 1200;
constexpr unsigned kUtf16BeCodePage = 1201;

struct ByteOrderMark {
  std::string_view bytes;
  std::string_view encoding;
};

constexpr ByteOrderMark kMarks[] = {
    {"\xEF\xBB\xBF", kEncodingUtf8},
    {"\xFF\xFE", kEncodingUtf16Le},
    {"\xFE\xFF", kEncodingUtf16Be},
};

char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), LowerAscii);
  return out;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The value of `name`="..." (or '...' or unquoted) inside `tag`, searched without regard to case.
std::string AttributeValue(std::string_view tag, std::string_view name) {
  const std::string lower = Lower(tag);
  for (size_t at = lower.find(name); at != std::string::npos; at = lower.find(name, at + 1)) {
    if (at > 0 && !IsBlank(lower[at - 1])) continue;
    size_t i = at + name.size();
    while (i < tag.size() && IsBlank(tag[i]))
      ++i;
    if (i >= tag.size() || tag[i] != '=') continue;
    ++i;
    while (i < tag.size() && IsBlank(tag[i]))
      ++i;
    if (i >= tag.size()) return {};
    if (tag[i] == '"' || tag[i] == '\'') {
      const size_t close = tag.find(tag[i], i + 1);
      if (close == std::string_view::npos) return {};
      return std::string(tag.substr(i + 1, close - i - 1));
    }
    size_t end = i;
    while (end < tag.size() && !IsBlank(tag[end]) && tag[end] != '>' && tag[end] != '/')
      ++end;
    return std::string(tag.substr(i, end - i));
  }
  return {};
}

// "text/html; charset=windows-1251" -> "windows-1251".
std::string CharsetOfContentType(std::string_view content) {
  const std::string lower = Lower(content);
  const size_t at = lower.find("charset=");
  if (at == std::string::npos) return {};
  std::string_view rest = content.substr(at + 8);
  const size_t end = rest.find_first_of("; \t\"'");
  return std::string(rest.substr(0, end));
}

std::string FindMetaCharset(std::string_view head) {
  const std::string lower = Lower(head);
  for (size_t at = lower.find("<meta"); at != std::string::npos; at = lower.find("<meta", at + 1)) {
    const size_t close = lower.find('>', at);
    if (close == std::string::npos) break;
    const std::string_view tag = head.substr(at, close - at);
    if (Lower(AttributeValue(tag, "http-equiv")) == "content-type") {
      const std::string charset = CharsetOfContentType(AttributeValue(tag, "content"));
      if (!charset.empty()) return charset;
    }
    const std::string charset = AttributeValue(tag, "charset");
    if (!charset.empty()) return charset;
  }
  return {};
}

bool IsValidUtf8(std::string_view bytes) {
  return Utf16ToUtf8(Utf8ToUtf16(bytes)) == bytes;
}

std::u16string FromUtf16Bytes(std::string_view bytes, bool big_endian) {
  std::u16string text(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i) {
    const auto first = static_cast<unsigned char>(bytes[2 * i]);
    const auto second = static_cast<unsigned char>(bytes[2 * i + 1]);
    text[i] = static_cast<char16_t>(big_endian ? (first << 8) | second : first | (second << 8));
  }
  return text;
}

std::string ToUtf16Bytes(std::u16string_view text, bool big_endian) {
  std::string bytes;
  bytes.reserve(text.size() * 2);
  for (const char16_t unit : text) {
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    bytes += big_endian ? high : low;
    bytes += big_endian ? low : high;
  }
  return bytes;
}

// The code page of an encoding name; none when the name is unknown.
std::optional<unsigned> CodePageOf(std::string_view encoding) {
  if (encoding == kEncodingAnsi) return kAnsiCodePage;
  const unsigned code_page = CharsetToCodePage(encoding);
  return code_page != 0 ? std::optional<unsigned>(code_page) : std::nullopt;
}

// Picks the encoding of bytes without a byte-order mark.
std::string DetectEncoding(std::string_view bytes, XmlResult& result) {
  if (bytes.size() >= 2 && bytes[0] == '<' && bytes[1] == '\0')
    return std::string(kEncodingUtf16Le);
  if (bytes.size() >= 2 && bytes[0] == '\0' && bytes[1] == '<')
    return std::string(kEncodingUtf16Be);
  const std::string declared = FindDeclaredEncoding(bytes.substr(0, kDeclarationWindow));
  const unsigned declared_code_page = CharsetToCodePage(declared);
  // A 16-bit encoding declared in text that is plainly 8-bit (no mark, no zero bytes around the
  // first "<") cannot be right: the bytes decide.
  if (!declared.empty() && declared_code_page != kUtf16LeCodePage &&
      declared_code_page != kUtf16BeCodePage) {
    return declared;
  }
  if (IsValidUtf8(bytes)) {
    if (!bytes.starts_with('<')) result.Add("utf8_detection", {{"encoding", "UTF-8"}});
    return std::string(kEncodingUtf8);
  }
  // Undeclared bytes that are not UTF-8 keep their meaning in the ANSI code page, so that a save
  // writes them back unchanged.
  result.Add("utf8_detection", {{"msg", "not UTF-8, read in the ANSI code page"}});
  return std::string(kEncodingAnsi);
}

bool DecodeInEncoding(std::string_view bytes, DecodedDocument& document, XmlResult& result) {
  std::optional<unsigned> code_page = CodePageOf(document.encoding);
  if (!code_page) {
    // An unknown charset: UTF-8 when the bytes are, else the ANSI code page, so that a save
    // writes the same bytes back.
    const bool utf8 = IsValidUtf8(bytes);
    result.Add("converted_to", {{"encoding", utf8 ? "UTF-8" : "ANSI"},
                                {"msg", "unknown charset " + document.encoding}});
    document.encoding = utf8 ? kEncodingUtf8 : kEncodingAnsi;
    code_page = utf8 ? kUtf8CodePage : kAnsiCodePage;
  }
  if (*code_page == kUtf16LeCodePage || *code_page == kUtf16BeCodePage) {
    if (bytes.size() % 2 != 0) {
      result.Add("truncation_error", {{"length", std::to_string(bytes.size())}});
    }
    const bool big_endian = *code_page == kUtf16BeCodePage;
    if (big_endian) result.Add("endian_swap");
    document.text = FromUtf16Bytes(bytes, big_endian);
    return true;
  }
  if (*code_page == kUtf8CodePage) {
    document.text = Utf8ToUtf16(bytes);
    return true;
  }
  if (!CodePageToUtf16(*code_page, bytes, document.text)) {
    result.Add("converted_to",
               {{"encoding", "UTF-16"}, {"msg", "bytes not valid in " + document.encoding}});
    return false;
  }
  result.Add("converted_to",
             {{"encoding", "UTF-16"}, {"length", std::to_string(document.text.size())}});
  return true;
}

void RemoveNulls(std::u16string& text, XmlResult& result) {
  const auto count = std::erase(text, u'\0');
  if (count > 0) result.Add("nulls_removed", {{"count", std::to_string(count)}});
}

}  // namespace

std::string FindDeclaredEncoding(std::string_view head) {
  size_t start = 0;
  while (start < head.size() && IsBlank(head[start]))
    ++start;
  const std::string_view rest = head.substr(start);
  if (rest.starts_with("<?") && Lower(rest.substr(2, 3)) == "xml" && rest.size() > 5 &&
      (IsBlank(rest[5]) || rest[5] == '?')) {
    const size_t close = rest.find("?>");
    return AttributeValue(rest.substr(0, close), "encoding");
  }
  const std::string lower = Lower(head);
  if (lower.find("<html") == std::string::npos && lower.find("<head") == std::string::npos) {
    return {};
  }
  return FindMetaCharset(head);
}

DecodedDocument DecodeDocument(std::string_view bytes, XmlResult& result) {
  DecodedDocument document;
  for (const ByteOrderMark& mark : kMarks) {
    if (bytes.starts_with(mark.bytes)) {
      result.Add("bom", {{"encoding", std::string(mark.encoding)}});
      document.encoding = mark.encoding;
      document.has_byte_order_mark = true;
      bytes.remove_prefix(mark.bytes.size());
      break;
    }
  }
  if (!document.has_byte_order_mark) document.encoding = DetectEncoding(bytes, result);
  result.Add("read", {{"encoding", document.encoding}, {"length", std::to_string(bytes.size())}});
  document.ok = DecodeInEncoding(bytes, document, result);
  if (!document.ok) document.text.clear();
  RemoveNulls(document.text, result);
  return document;
}

std::string EncodeDocument(std::u16string_view text, std::string_view encoding,
                           bool with_byte_order_mark, XmlResult& result) {
  // An unknown name was read as UTF-8 at load.
  const unsigned code_page = CodePageOf(encoding).value_or(kUtf8CodePage);
  std::string bytes;
  if (code_page == kUtf8CodePage) {
    bytes = Utf16ToUtf8(text);
    if (with_byte_order_mark) bytes.insert(0, kMarks[0].bytes);
    return bytes;
  }
  if (code_page == kUtf16LeCodePage || code_page == kUtf16BeCodePage) {
    const bool big_endian = code_page == kUtf16BeCodePage;
    bytes = ToUtf16Bytes(text, big_endian);
    if (with_byte_order_mark) bytes.insert(0, big_endian ? kMarks[2].bytes : kMarks[1].bytes);
    return bytes;
  }
  result.Add("converted_from", {{"encoding", std::string(encoding)}});
  if (Utf16ToCodePage(code_page, text, bytes)) return bytes;
  // Character by character, so that only what the code page lacks is lost.
  std::string out;
  size_t lost = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool pair = text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size();
    const size_t units = pair ? 2 : 1;
    if (Utf16ToCodePage(code_page, text.substr(i, units), bytes)) {
      out += bytes;
    } else {
      out += '?';
      ++lost;
    }
    i += units - 1;
  }
  result.Add("conversion_loss",
             {{"encoding", std::string(encoding)}, {"count", std::to_string(lost)}});
  return out;
}

}  // namespace tandor
