// The exit status an upgrade ends the program with, by the result the service reported: each
// result code has its row in kResultExits; any other result (a failed download) ends with
// kExitFailed. The statuses were made equal to the result codes, and other tools rely on that
// (the dialog's test run ends with the result code shown, the command line with the status): the
// assertion below makes a change of a result code or an exit status without the other fail to
// build.
#pragma once

#include <cstdint>

#include "cli/exit_codes.h"
#include "service/report.h"

namespace tandor::cli {

struct ResultExit {
  ResultCode result;
  int exit_status;
};

inline constexpr ResultExit kResultExits[] = {
    {.result = RESULT_SUCCESS, .exit_status = kExitSuccess},
    {.result = RESULT_VERSION_MISMATCH, .exit_status = kExitVersionMismatch},
    {.result = RESULT_NO_IMEI, .exit_status = kExitNoImei},
    {.result = RESULT_REPLUG, .exit_status = kExitDeviceNotSeen},
    {.result = RESULT_FAILED, .exit_status = kExitFailed},
};

consteval bool EachResultIsItsExitStatus() {
  for (const ResultExit& row : kResultExits) {
    if (static_cast<int>(row.result) != row.exit_status) return false;
  }
  return true;
}
static_assert(EachResultIsItsExitStatus(),
              "a result code and the exit status it ends the program with differ");

// The exit status of an upgrade's result.
int ExitStatusOfResult(int32_t result);

}  // namespace tandor::cli
