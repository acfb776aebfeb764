// The "%s" places of a text of the command line, filled in order.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace tandor::cli {

// `pattern` with each "%s" replaced by the next of `args`; places beyond the arguments stay as
// they are. One pass, so that an argument holding "%s" (a folder name) is never filled in itself.
inline std::string FillPlaces(std::string_view pattern,
                              std::initializer_list<std::string_view> args) {
  std::string filled;
  auto next = args.begin();
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern.compare(i, 2, "%s") == 0 && next != args.end()) {
      filled += *next++;
      ++i;
    } else {
      filled += pattern[i];
    }
  }
  return filled;
}

}  // namespace tandor::cli
