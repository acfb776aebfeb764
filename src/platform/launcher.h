// Starting the helper programs of the package (the driver installers and the mode-switch program).
// Windows starts them with ShellExecuteExW (verb "open", shown normally, with a process handle to
// wait on) or ShellExecuteW (no wait); POSIX with posix_spawn, splitting the parameter text at
// spaces, and waitpid.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/clock.h"

namespace tandor {

// A program started to be waited for. Letting go of it (destroying it) does not end it: it runs
// on by itself, and its end is no longer awaited (POSIX collects it in the background).
class StartedProgram {
 public:
  virtual ~StartedProgram() = default;
  // Whether the program has ended; never waits.
  virtual bool HasEnded() = 0;
};

class Launcher {
 public:
  virtual ~Launcher() = default;

  // Starts `program` with the parameter text `parameters`, to be waited for. nullptr: it could
  // not be started. A start that yields nothing to wait on (Windows: a document handed to a
  // program already running) gives a program that has ended.
  virtual std::unique_ptr<StartedProgram> StartToWait(const std::string& program,
                                                      const std::string& parameters) = 0;

  // Starts `program` without parameters and returns at once. false: it could not be started.
  virtual bool Start(const std::string& program) = 0;

  // Whether this system runs Windows programs, as the package's driver installers and
  // mode-switch program are: true on Windows, false on POSIX.
  virtual bool RunsWindowsPrograms() const = 0;
};

// How often RunAndWait looks whether the program has ended, and so how soon it sees `stop`.
inline constexpr uint32_t kProgramPollMs = 100;

// Starts `program` with `parameters` and waits until it has ended, looking every kProgramPollMs
// on `clock`: an installer takes as long as it takes. The wait ends early, leaving the program
// running, once `stop` answers true (the caller has to go: the window closes, the device is
// needed). false: it could not be started.
bool RunAndWait(Launcher& launcher, Clock& clock, const std::string& program,
                const std::string& parameters, const std::function<bool()>& stop);

// Starts real programs of the operating system.
Launcher& SystemLauncher();

}  // namespace tandor
