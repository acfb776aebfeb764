// Captures what code writes to the trace (DebugOut): the trace is switched to verbose, so that it
// goes to standard error, for the length of one call.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/debug_out.h"

namespace tandor::testing {

template <typename Action>
std::string TraceOf(Action&& action) {
  const bool was_verbose = DebugOutVerbose();
  SetDebugOutVerbose(true);
  ::testing::internal::CaptureStderr();
  action();
  std::string trace = ::testing::internal::GetCapturedStderr();
  SetDebugOutVerbose(was_verbose);
  return trace;
}

}  // namespace tandor::testing
