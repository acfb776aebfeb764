/*
 * DebugOut writes each message and a newline to standard error only while verbose is set; an empty
 * message still writes an empty line.
 */
#include "platform/debug_out.h"

#include <gtest/gtest.h>

namespace tandor {
namespace {

TEST(DebugOut, WritesLinesToStandardErrorOnlyWhenVerbose) {
  ASSERT_FALSE(DebugOutVerbose());
  ::testing::internal::CaptureStderr();
  DebugOut("quiet");
  SetDebugOutVerbose(true);
  DebugOut("Sahara hello, mode 0");
  DebugOut("");
  SetDebugOutVerbose(false);
  DebugOut("quiet again");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Sahara hello, mode 0\n\n");
}

}  // namespace
}  // namespace tandor
