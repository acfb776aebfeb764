// The exit statuses other tools read: an upgrade ends with the status of its result's number, any
// result the service does not name (a failed download) with "failed".
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "cli/result_exit_status.h"

namespace tandor::cli {
namespace {

TEST(ExitStatusTest, EachResultEndsWithItsOwnNumberAndAnyOtherWithFailed) {
  const std::pair<int32_t, int> cases[] = {
      {RESULT_SUCCESS, 0},
      {RESULT_VERSION_MISMATCH, 1},
      {RESULT_NO_IMEI, 2},
      {RESULT_REPLUG, 3},
      {RESULT_FAILED, 4},
      {-1, 4},
      {5, 4},
      {64, 4},
      {INT32_MIN, 4},
  };
  for (const auto& [result, status] : cases)
    EXPECT_EQ(ExitStatusOfResult(result), status) << result;
}

}  // namespace
}  // namespace tandor::cli
