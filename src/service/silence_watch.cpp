/*
 * Start records the tick and the reply count; Silent compares later readings with those and
 * latches a trip, so later calls return true without comparing ticks.
 */
#include "service/silence_watch.h"

#include "platform/clock.h"

namespace tandor {

void SilenceWatch::Start(uint32_t tick, uint64_t answers) {
  running_ = true;
  tripped_ = false;
  start_tick_ = tick;
  start_answers_ = answers;
}

bool SilenceWatch::Silent(uint32_t tick, uint64_t answers) {
  if (tripped_) return true;
  if (Answered(answers)) return false;
  tripped_ = ElapsedMs(start_tick_, tick) >= kLimitMs;
  return tripped_;
}

}  // namespace tandor
