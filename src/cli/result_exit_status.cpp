/*
 * Maps a reported result to its exit status through kResultExits, kExitFailed otherwise.
 */
#include "cli/result_exit_status.h"

namespace tandor::cli {

int ExitStatusOfResult(int32_t result) {
  for (const ResultExit& row : kResultExits) {
    if (row.result == result) return row.exit_status;
  }
  return kExitFailed;
}

}  // namespace tandor::cli
