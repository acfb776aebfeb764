#include "platform/port_list.h"

#include <cctype>

namespace tandor {

int ComNumberSuffix(const std::string& name) {
  const std::string marker = "(COM";
  const size_t start = name.rfind(marker);
  if (start == std::string::npos || name.empty() || name.back() != ')') return 0;
  const size_t digits_begin = start + marker.size();
  const size_t digits_end = name.size() - 1;
  if (digits_end <= digits_begin || digits_end - digits_begin > 6) return 0;
  int number = 0;
  for (size_t i = digits_begin; i < digits_end; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return 0;
    number = number * 10 + (name[i] - '0');
  }
  return number;
}

}  // namespace tandor
