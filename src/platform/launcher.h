// Starting the helper programs of the package (the driver installers and the mode-switch program).
// Windows starts them with ShellExecuteExW (verb "open", shown normally, waiting on the process
// handle) or ShellExecuteW (no wait); POSIX with posix_spawn and waitpid, splitting the parameter
// text at spaces.
#pragma once

#include <string>

namespace tandor {

class Launcher {
 public:
  virtual ~Launcher() = default;

  // Starts `program` with the parameter text `parameters` and waits until it has ended, without
  // a time limit: an installer takes as long as it takes. false: it could not be started.
  virtual bool RunAndWait(const std::string& program, const std::string& parameters) = 0;

  // Starts `program` without parameters and returns at once. false: it could not be started.
  virtual bool Start(const std::string& program) = 0;

  // Whether this system runs Windows programs, as the package's driver installers and
  // mode-switch program are: true on Windows, false on POSIX.
  virtual bool RunsWindowsPrograms() const = 0;
};

// Starts real programs of the operating system.
Launcher& SystemLauncher();

}  // namespace tandor
