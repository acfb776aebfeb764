// The command line of TandorUpdate.exe. Users start it without arguments; the one switch is for
// the project's tests:
//
//   /autotest-update   (test-only) presses "Update" as soon as the device is ready (a version is
//                      shown and the button is enabled), confirms every message box after a
//                      short time, and ends the program with the result code shown (0 success;
//                      255 when no result was shown). With it a whole upgrade runs unattended and
//                      the dialog closes by itself after the confirmed result. The trace (the
//                      debugger output) also goes to standard error.
//
// Unknown arguments are ignored, as a double-clicked program never gets any.
#pragma once

#include <string_view>

namespace tandor::win32ui {

struct LaunchOptions {
  bool autotest_update = false;
};

// Parses a whole command line as GetCommandLineW returns it (program name first).
LaunchOptions ParseLaunchOptions(const wchar_t* command_line);

// The switch as written on the command line.
inline constexpr std::wstring_view kAutotestUpdateSwitch = L"/autotest-update";
// What a test run ends with when no result was shown.
inline constexpr int kNoResultShown = 255;

}  // namespace tandor::win32ui
