#include "ui/win32/launch_options.h"

// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

namespace tandor::win32ui {

LaunchOptions ParseLaunchOptions(const wchar_t* command_line) {
  LaunchOptions options;
  int count = 0;
  wchar_t** arguments = ::CommandLineToArgvW(command_line, &count);
  if (arguments == nullptr) return options;
  // The first argument is the program itself.
  for (int i = 1; i < count; ++i) {
    if (std::wstring_view(arguments[i]) == kAutotestUpdateSwitch) options.autotest_update = true;
  }
  ::LocalFree(arguments);
  return options;
}

}  // namespace tandor::win32ui
