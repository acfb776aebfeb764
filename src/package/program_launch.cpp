/*
 * Starts the package's Windows programs through a Launcher, each gated on the stop callback and on
 * the system being able to run them. The two installers run silently and are waited for. The SCSI
 * program starts only after a two-second pause and is not waited for.
 */
#include "package/program_launch.h"

#include <algorithm>

#include "platform/debug_out.h"
#include "platform/text_format.h"

namespace tandor {
namespace {

constexpr uint32_t kScsiPauseMs = 2000;

// false, with a trace line, where the system cannot run the package's Windows programs.
bool CanStart(const Launcher& launcher, const std::string& program) {
  if (launcher.RunsWindowsPrograms()) return true;
  DebugOut(Format("%s not started: Windows programs do not run on this system", program.c_str()));
  return false;
}

void RunInstaller(Launcher& launcher, Clock& clock, const std::string& program,
                  const StopLaunching& stop) {
  if (stop()) return;
  if (CanStart(launcher, program)) RunAndWait(launcher, clock, program, kSilentInstall, stop);
}

}  // namespace

void RunSetup(Launcher& launcher, Clock& clock, const std::string& work_folder,
              const StopLaunching& stop) {
  RunInstaller(launcher, clock, Format("%s\\setup.exe", work_folder.c_str()), stop);
}

void RunSetupOld(Launcher& launcher, Clock& clock, const std::string& work_folder,
                 const StopLaunching& stop) {
  RunInstaller(launcher, clock, Format("%s\\setupOLD.exe", work_folder.c_str()), stop);
}

void RunScsi(Launcher& launcher, Clock& clock, const std::string& work_folder,
             const StopLaunching& stop) {
  for (uint32_t paused = 0; paused < kScsiPauseMs; paused += kProgramPollMs) {
    if (stop()) return;
    // The pause runs in slices of kProgramPollMs so a stop is seen within one slice; min trims the
    // last slice so the total is exactly 2000 ms.
    clock.Pause(std::min(kProgramPollMs, kScsiPauseMs - paused));
  }
  // Checked again after the last slice, so a stop during it still prevents the start.
  if (stop()) return;
  // The package writes it as "SCSI.exe"; Windows file names ignore case.
  const std::string program = Format("%s\\scsi.exe", work_folder.c_str());
  if (CanStart(launcher, program)) launcher.Start(program);
}

}  // namespace tandor
