/*
 * Starts its count on the first call and answers whether 180 seconds have passed since.
 */
#include "app/replug_timer.h"

namespace tandor {

bool ReplugTimer::operator()() {
  const uint32_t now = clock_.TickCount();
  if (!started_ms_) started_ms_ = now;
  return ElapsedMs(*started_ms_, now) / 1000.0 >= kReplugSeconds;
}

}  // namespace tandor
