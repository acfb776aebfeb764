#include "ui/win32/launch_options.h"

#include "platform/win32/command_line.h"

namespace tandor::win32ui {

LaunchOptions ParseLaunchOptions(const wchar_t* command_line) {
  LaunchOptions options;
  const std::vector<std::wstring> arguments = SplitCommandLine(command_line);
  // The first argument is the program itself.
  for (size_t i = 1; i < arguments.size(); ++i) {
    if (arguments[i] == kAutotestUpdateSwitch) options.autotest_update = true;
  }
  return options;
}

}  // namespace tandor::win32ui
