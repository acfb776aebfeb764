/*
 * Splits with CommandLineToArgvW, copies each argument into owned strings, then frees the system's
 * array with LocalFree.
 */
#include "platform/win32/command_line.h"

// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

namespace tandor {

std::vector<std::wstring> SplitCommandLine(const wchar_t* command_line) {
  int count = 0;
  wchar_t** arguments = ::CommandLineToArgvW(command_line, &count);
  if (arguments == nullptr) return {};
  std::vector<std::wstring> split(arguments, arguments + count);
  ::LocalFree(arguments);
  return split;
}

}  // namespace tandor
