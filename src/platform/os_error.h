// An operating-system failure, captured where it happened: the call's name and its error code
// (errno on POSIX, GetLastError on Windows), before any later call can change the code.
#pragma once

#include <string>

namespace tandor {

struct OsError {
  const char* operation = "";  // the failing call, e.g. "open" or "SetCommState"
  int code = 0;                // 0: no failure recorded

  bool failed() const { return code != 0; }
  std::string Describe() const;
};

}  // namespace tandor
