// The exit status of tandor-update: other tools drive the program and read it, so the numbers
// never change. An upgrade's status is its result code.
#pragma once

namespace tandor::cli {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitVersionMismatch = 1;
inline constexpr int kExitNoImei = 2;
inline constexpr int kExitDeviceNotSeen = 3;
inline constexpr int kExitFailed = 4;
inline constexpr int kExitUsage = 64;
// doctor found something to fix in the system's set-up (sysexits' EX_CONFIG).
inline constexpr int kExitSetupProblems = 78;

}  // namespace tandor::cli
