// Starting the package's helper programs from the work folder: the two driver installers, silently
// and waiting for each, and the USB mode-switch program without waiting. What they do is outside
// this system; whether they could be started is not reported. They are Windows programs: where
// the system cannot run them (POSIX), each call writes one trace line instead.
#pragma once

#include <string>

#include "platform/clock.h"
#include "platform/launcher.h"

namespace tandor {

// The installer arguments: install without asking.
inline constexpr char kSilentInstall[] = "/Verysilent";

// "%s\setup.exe" of the work folder with "/Verysilent"; waits until it has ended.
void RunSetup(Launcher& launcher, const std::string& work_folder);
// "%s\setupOLD.exe" of the work folder with "/Verysilent"; waits until it has ended.
void RunSetupOld(Launcher& launcher, const std::string& work_folder);
// Pauses 2000 ms on `clock` (also where the program is not started, so that the device watcher's
// cycle keeps its length), then starts "%s\scsi.exe" of the work folder without waiting.
void RunScsi(Launcher& launcher, Clock& clock, const std::string& work_folder);

}  // namespace tandor
