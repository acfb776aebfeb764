// The INI reader behind ReadProfileString on POSIX, following GetPrivateProfileStringW: lines of
// "[section]" and "key=value"; names matched without regard to ASCII case, with blanks around
// them ignored; the first section of the name wins, and the first key of the name in it; a value
// loses the blanks around it and one pair of matching quotes. A file is read as UTF-16LE or UTF-8
// when it carries that byte-order mark, else in the ANSI code page, as Windows reads it.
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

#include "platform/code_page.h"
#include "platform/profile.h"

namespace tandor {
namespace {

std::string_view TrimBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::optional<std::string> ReadFileAsUtf8(const std::string& file_path) {
  std::ifstream file(file_path, std::ios::binary);
  if (!file) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') {
    std::u16string text((bytes.size() - 2) / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i) {
      text[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 + 2 * i]) |
                                      (static_cast<unsigned char>(bytes[3 + 2 * i]) << 8));
    }
    return Utf16ToUtf8(text);
  }
  if (bytes.starts_with("\xEF\xBB\xBF")) return bytes.substr(3);
  return AnsiToUtf8(bytes);
}

std::string_view Unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

std::optional<std::string> FindValue(const std::string& text, std::string_view section,
                                     std::string_view key) {
  std::istringstream lines(text);
  std::string line;
  bool section_seen = false;
  bool in_section = false;
  while (std::getline(lines, line)) {
    const std::string_view trimmed = TrimBlanks(line);
    if (trimmed.starts_with('[')) {
      if (section_seen) return std::nullopt;  // only the first section of the name is read
      const auto close = trimmed.find(']');
      const std::string_view name =
          TrimBlanks(trimmed.substr(1, close == trimmed.npos ? trimmed.npos : close - 1));
      in_section = EqualsIgnoringAsciiCase(name, section);
      section_seen = in_section;
      continue;
    }
    if (!in_section) continue;
    const auto equals = trimmed.find('=');
    if (equals == trimmed.npos) continue;
    if (EqualsIgnoringAsciiCase(TrimBlanks(trimmed.substr(0, equals)), key)) {
      return std::string(Unquote(TrimBlanks(trimmed.substr(equals + 1))));
    }
  }
  return std::nullopt;
}

}  // namespace

std::string ReadProfileString(const std::string& file_path, std::string_view section,
                              std::string_view key, std::string_view default_value,
                              size_t buffer_chars) {
  if (buffer_chars == 0) return {};
  std::optional<std::string> value;
  if (!file_path.empty()) {
    if (const auto text = ReadFileAsUtf8(file_path)) value = FindValue(*text, section, key);
  }
  return CutToUtf16Units(value ? *value : std::string(default_value), buffer_chars - 1);
}

}  // namespace tandor
