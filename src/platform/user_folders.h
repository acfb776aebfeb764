// The user's own folders: where saved backups live for good. A backup holds a device's IMEI, MAC
// and calibration; it must outlast a reboot and a cleaner of temporary files, and stay the user's.
#pragma once

#include <filesystem>

namespace tandor {

// The folder for what the program keeps between runs (not created here). POSIX:
// "$XDG_STATE_HOME/tandor-update" when that is an absolute path, else
// "~/.local/state/tandor-update"; Windows: "%LOCALAPPDATA%\TandorUpdate". Empty when the system
// names no home for the user.
std::filesystem::path UserStateFolder();

}  // namespace tandor
