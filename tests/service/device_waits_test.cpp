// An adaptive wait: it ends at the first ask that sees the event, pauses a step between asks, and
// never counts more than its bound, the asks' own time included.
#include "service/device_waits.h"

#include <gtest/gtest.h>

#include "scripted_service.h"

namespace tandor::testing {
namespace {

struct Case {
  const char* name;
  int seen_at_ask;    // the ask that sees the event (1, 2, ...); 0: never
  uint32_t ask_ms;    // how long each ask takes on the clock (an exchange that waits for a reply)
  uint32_t bound_ms;  // the wait's bound
  bool seen;
  int asks;
  std::vector<uint32_t> pauses;
};

TEST(AwaitEvent, EndsAtTheEventAndNeverCountsMoreThanItsBound) {
  const Case cases[] = {
      {"seen at once", 1, 0, 1000, true, 1, {}},
      {"seen at the third ask", 3, 0, 1000, true, 3, {100, 100}},
      {"never seen: the whole bound, the last pause cut", 0, 0, 250, false, 4, {100, 100, 50}},
      {"never seen, a bound of whole steps", 0, 0, 300, false, 4, {100, 100, 100}},
      {"asks that wait for replies use the bound up", 0, 40, 200, false, 3, {100, 20}},
      {"one ask as long as the bound", 0, 2000, 2000, false, 1, {}},
      {"no bound: one ask", 0, 0, 0, false, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PauseRecordingClock clock;
    int asks = 0;
    const bool seen = AwaitEvent(clock, EventWait{.bound_ms = c.bound_ms}, [&] {
      ++asks;
      // The ask's own time passes on the clock as a reply's wait would.
      if (c.ask_ms > 0) clock.Pause(c.ask_ms);
      return asks == c.seen_at_ask;
    });
    EXPECT_EQ(seen, c.seen);
    EXPECT_EQ(asks, c.asks);
    std::vector<uint32_t> pauses;
    for (const uint32_t pause : clock.pauses()) {
      if (c.ask_ms == 0 || pause != c.ask_ms) pauses.push_back(pause);
    }
    EXPECT_EQ(pauses, c.pauses);
  }
}

// Two waits of one step share the step's bound: the second gets what the first left.
TEST(AwaitEvent, WaitsOfOneStepShareTheirBound) {
  PauseRecordingClock clock;
  uint32_t waited_ms = 0;
  int asks = 0;
  EXPECT_TRUE(
      AwaitEvent(clock, EventWait{.bound_ms = 1000}, waited_ms, [&] { return ++asks == 4; }));
  EXPECT_EQ(waited_ms, 300u);
  EXPECT_FALSE(AwaitEvent(clock, EventWait{.bound_ms = 1000}, waited_ms, [] { return false; }));
  EXPECT_EQ(waited_ms, 1000u);
  uint32_t paused = 0;
  for (const uint32_t pause : clock.pauses())
    paused += pause;
  EXPECT_EQ(paused, 1000u);
}

}  // namespace
}  // namespace tandor::testing
