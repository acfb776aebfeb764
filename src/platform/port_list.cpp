#include "platform/port_list.h"

#include <cctype>
#include <tuple>

namespace tandor {

namespace {

// Enough digits for kHighestComNumber; more are refused before they are added up.
constexpr size_t kMostComDigits = 4;

}  // namespace

int ComNumberSuffix(const std::string& name) {
  const std::string marker = "(COM";
  const size_t start = name.rfind(marker);
  if (start == std::string::npos || name.empty() || name.back() != ')') return 0;
  const size_t digits_begin = start + marker.size();
  const size_t digits_end = name.size() - 1;
  if (digits_end <= digits_begin || digits_end - digits_begin > kMostComDigits) return 0;
  int number = 0;
  for (size_t i = digits_begin; i < digits_end; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return 0;
    number = number * 10 + (name[i] - '0');
  }
  return number <= kHighestComNumber ? number : 0;
}

bool ComNumberOrder(const std::string& a, const std::string& b) {
  const int com_a = ComNumberSuffix(a);
  const int com_b = ComNumberSuffix(b);
  // Without a number a name sorts after every numbered one.
  const bool unnumbered_a = com_a == 0;
  const bool unnumbered_b = com_b == 0;
  return std::tie(unnumbered_a, com_a, a) < std::tie(unnumbered_b, com_b, b);
}

}  // namespace tandor
