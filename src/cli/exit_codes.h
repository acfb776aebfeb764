// The exit statuses of tandor-update, each stated once in kExitStatuses: the constants the
// commands return and the list the help prints are both made from it. Other tools drive the
// program and read the status, so the values never change. An upgrade's status is its result
// code (result_exit_status.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tandor::cli {

struct ExitStatus {
  int value;
  std::string_view name;     // what the constant below is called after
  std::string_view meaning;  // as the help lists it
};

inline constexpr ExitStatus kExitStatuses[] = {
    {.value = 0, .name = "success", .meaning = "success"},
    {.value = 1, .name = "version mismatch", .meaning = "version not accepted"},
    {.value = 2, .name = "no IMEI", .meaning = "no IMEI"},
    {.value = 3, .name = "device not seen", .meaning = "device not seen"},
    {.value = 4, .name = "failed", .meaning = "failed"},
    {.value = 64, .name = "usage", .meaning = "usage error"},
    // doctor found something to fix in the system's set-up (sysexits' EX_CONFIG).
    {.value = 78, .name = "setup problems", .meaning = "doctor found a set-up problem"},
};

// The value of the status called `name` in the table; a name the table lacks does not compile.
consteval int ExitStatusValue(std::string_view name) {
  for (const ExitStatus& status : kExitStatuses) {
    if (status.name == name) return status.value;
  }
  throw "no exit status of that name";
}

inline constexpr int kExitSuccess = ExitStatusValue("success");
inline constexpr int kExitVersionMismatch = ExitStatusValue("version mismatch");
inline constexpr int kExitNoImei = ExitStatusValue("no IMEI");
inline constexpr int kExitDeviceNotSeen = ExitStatusValue("device not seen");
inline constexpr int kExitFailed = ExitStatusValue("failed");
inline constexpr int kExitUsage = ExitStatusValue("usage");
inline constexpr int kExitSetupProblems = ExitStatusValue("setup problems");

// The help's list of the statuses: "Exit status: 0 success, 1 ..., 64 usage error.", broken
// between entries so that it fits a terminal of 80 columns.
std::string ExitStatusHelp();
// The same for the statuses of `values` only (a command's), in the table's order.
std::string ExitStatusHelp(const std::vector<int>& values);

}  // namespace tandor::cli
