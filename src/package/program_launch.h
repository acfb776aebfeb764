// Starting the package's helper programs from the work folder: the two driver installers, silently
// and waiting for each, and the USB mode-switch program without waiting. What they do is outside
// this system; whether they could be started is not reported. They are Windows programs: where
// the system cannot run them (POSIX), each call writes one trace line instead.
#pragma once

#include <functional>
#include <string>

#include "platform/clock.h"
#include "platform/launcher.h"

namespace tandor {

// The installer arguments: install without asking.
inline constexpr char kSilentInstall[] = "/Verysilent";

// Answers true when the caller has to go on without the program: nothing more is started, and an
// installer's end is no longer awaited (it runs on by itself).
using StopLaunching = std::function<bool()>;

// "%s\setup.exe" of the work folder with "/Verysilent"; waits on `clock` until it has ended or
// `stop` answers true. Not started when `stop` answers true at once.
void RunSetup(Launcher& launcher, Clock& clock, const std::string& work_folder,
              const StopLaunching& stop);
// "%s\setupOLD.exe" of the work folder, as RunSetup.
void RunSetupOld(Launcher& launcher, Clock& clock, const std::string& work_folder,
                 const StopLaunching& stop);
// Pauses 2000 ms on `clock` (also where the program is not started, so that the device watcher's
// cycle keeps its length), then starts "%s\scsi.exe" of the work folder without waiting. The
// pause goes in steps of kProgramPollMs and ends early, without a start, once `stop` answers
// true.
void RunScsi(Launcher& launcher, Clock& clock, const std::string& work_folder,
             const StopLaunching& stop);

}  // namespace tandor
