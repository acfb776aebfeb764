// How the steps repeat a command that may fail: a number of attempts in all, and a pause on the
// clock after a failed attempt. Every such loop of the service goes through Retry, so that each
// count means the same thing ("attempts": the total number of tries) wherever it is declared.
#pragma once

#include <cstdint>
#include <type_traits>

#include "platform/clock.h"

namespace tandor {

struct RetryPolicy {
  int attempts = 1;
  // The pause after a failed attempt, before the next one; 0: none.
  uint32_t pause_ms = 0;
  // Whether the last failed attempt is followed by the pause too: where the wait belongs to the
  // attempt (the device is given its time whatever the answer), not only to the gap between two.
  bool pause_after_last = false;
};

// Runs `attempt` until it returns true, at most `policy.attempts` times; `attempt` may take the
// attempt's number (1, 2, ...). true: an attempt succeeded.
template <typename Attempt>
bool Retry(Clock& clock, const RetryPolicy& policy, Attempt&& attempt) {
  for (int number = 1; number <= policy.attempts; ++number) {
    bool done = false;
    if constexpr (std::is_invocable_v<Attempt&, int>) {
      done = attempt(number);
    } else {
      done = attempt();
    }
    if (done) return true;
    const bool pause = number < policy.attempts || policy.pause_after_last;
    if (pause && policy.pause_ms > 0) clock.Pause(policy.pause_ms);
  }
  return false;
}

}  // namespace tandor
