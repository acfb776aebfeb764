#include "package/program_launch.h"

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

void RunInstaller(Launcher& launcher, const std::string& program) {
  if (CanStart(launcher, program)) launcher.RunAndWait(program, kSilentInstall);
}

}  // namespace

void RunSetup(Launcher& launcher, const std::string& work_folder) {
  RunInstaller(launcher, Format("%s\\setup.exe", work_folder.c_str()));
}

void RunSetupOld(Launcher& launcher, const std::string& work_folder) {
  RunInstaller(launcher, Format("%s\\setupOLD.exe", work_folder.c_str()));
}

void RunScsi(Launcher& launcher, Clock& clock, const std::string& work_folder) {
  clock.Pause(kScsiPauseMs);
  // The package writes it as "SCSI.exe"; Windows file names ignore case.
  const std::string program = Format("%s\\scsi.exe", work_folder.c_str());
  if (CanStart(launcher, program)) launcher.Start(program);
}

}  // namespace tandor
