// How long the device has been missing: the watcher asks the user to re-plug it once 180 seconds
// have passed since it was first missed three times.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/clock.h"

namespace tandor {

class ReplugTimer {
 public:
  static constexpr double kReplugSeconds = 180.0;

  explicit ReplugTimer(Clock& clock) : clock_(clock) {}

  // The first call starts the timer; every call answers whether 180 seconds have passed since.
  bool operator()();

 private:
  Clock& clock_;
  std::optional<uint32_t> started_ms_;
};

}  // namespace tandor
