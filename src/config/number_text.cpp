/*
 * Reads decimal and hexadecimal numbers digit by digit in 64 bits. The value is clamped after
 * every digit, so no run of digits can overflow.
 */
#include "config/number_text.h"

#include <algorithm>
#include <limits>

namespace tandor {
namespace {

bool IsCSpace(char c) {
  // Tab through carriage return is the range '\t', '\n', '\v', '\f', '\r', which with the space is
  // the C locale's white space.
  return c == ' ' || (c >= '\t' && c <= '\r');
}

std::string_view SkipSpace(std::string_view text) {
  while (!text.empty() && IsCSpace(text.front()))
    text.remove_prefix(1);
  return text;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

int32_t DecimalToInt32(std::string_view text) {
  text = SkipSpace(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  int64_t value = 0;
  // The limit is 2^31 so that "-2147483648" reaches INT32_MIN. A positive result is cut one lower:
  // "99999999999" gives 2147483647, and "-99999999999" gives -2147483648.
  constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  for (const char c : text) {
    if (c < '0' || c > '9') break;
    value = std::min(value * 10 + (c - '0'), kLimit);
  }
  if (negative) return static_cast<int32_t>(-value);
  return static_cast<int32_t>(std::min<int64_t>(value, kLimit - 1));
}

uint32_t HexToUint32(std::string_view text) {
  text = SkipSpace(text);
  // The prefix is skipped only when a hex digit follows it. "0x" alone or "0xg" reads just the "0"
  // and gives 0.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') &&
      HexDigit(text[2]) >= 0) {
    text.remove_prefix(2);
  }
  uint64_t value = 0;
  for (const char c : text) {
    const int digit = HexDigit(c);
    if (digit < 0) break;
    // Clamped to 0xFFFFFFFF: "123456789" (nine digits) gives 0xFFFFFFFF.
    value = std::min<uint64_t>(value * 16 + static_cast<uint64_t>(digit),
                               std::numeric_limits<uint32_t>::max());
  }
  return static_cast<uint32_t>(value);
}

}  // namespace tandor
