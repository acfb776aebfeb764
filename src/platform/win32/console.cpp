/*
 * Arguments are re-read from the wide command line and converted to UTF-8, falling back to argv
 * unchanged when the system cannot split it; console output is switched to UTF-8, and terminal
 * checks use _isatty.
 */
#include "platform/console.h"

#include <windows.h>
// shellapi.h needs the declarations of windows.h first.
#include <shellapi.h>

#include <io.h>
#include <stdio.h>

#include "platform/code_page.h"

namespace tandor {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) {
    arguments.push_back(Utf16ToUtf8(reinterpret_cast<const char16_t*>(wide[i])));
  }
  LocalFree(wide);
  return arguments;
}

void PrepareUtf8Console() {
  SetConsoleOutputCP(CP_UTF8);
}

bool StdinIsTerminal() {
  return _isatty(_fileno(stdin)) != 0;
}

bool StdoutIsTerminal() {
  return _isatty(_fileno(stdout)) != 0;
}

}  // namespace tandor
