/*
 * Starts a program and polls on the clock until it ends or the caller stops waiting.
 */
#include "platform/launcher.h"

namespace tandor {

bool RunAndWait(Launcher& launcher, Clock& clock, const std::string& program,
                const std::string& parameters, const std::function<bool()>& stop) {
  const std::unique_ptr<StartedProgram> started = launcher.StartToWait(program, parameters);
  if (!started) return false;
  while (!started->HasEnded() && !stop()) {
    clock.Pause(kProgramPollMs);
  }
  // Also true when `stop` cut the wait short.
  return true;
}

}  // namespace tandor
