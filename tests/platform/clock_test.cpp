#include "platform/clock.h"

#include <gtest/gtest.h>

#include <latch>
#include <thread>
#include <vector>

#include "platform/testing/lockstep_clock.h"

namespace tandor {
namespace {

TEST(Clock, ElapsedSurvivesTheTickCountWrapping) {
  EXPECT_EQ(ElapsedMs(0xFFFFFFF0u, 0x10u), 0x20u);
  EXPECT_EQ(ElapsedMs(100, 250), 150u);
}

TEST(Clock, VirtualPauseAdvancesTimeAtOnce) {
  VirtualClock clock(0xFFFFFFFFull - 5);
  const uint32_t before = clock.TickCount();
  clock.Pause(25000);
  EXPECT_EQ(ElapsedMs(before, clock.TickCount()), 25000u);
  EXPECT_EQ(clock.NowMs(), 0xFFFFFFFFull - 5 + 25000);
}

TEST(Clock, ScaledClockShortensOnlyLongPauses) {
  struct Case {
    uint32_t pause_ms;
    double scale;
    uint64_t expected_ms;
  };
  const Case cases[] = {
      {.pause_ms = 99, .scale = 0.01, .expected_ms = 99},      // polls inside an exchange stay real
      {.pause_ms = 100, .scale = 0.01, .expected_ms = 1},      // the threshold itself is scaled
      {.pause_ms = 25000, .scale = 0.01, .expected_ms = 250},  // a device wait
      {.pause_ms = 20000, .scale = 2.0, .expected_ms = 40000},  // and may be lengthened too
      {.pause_ms = 5, .scale = 10.0, .expected_ms = 5},
  };
  for (const Case& c : cases) {
    VirtualClock base;
    ScaledClock clock(base, c.scale);
    clock.Pause(c.pause_ms);
    EXPECT_EQ(base.NowMs(), c.expected_ms) << c.pause_ms << " x " << c.scale;
  }
}

TEST(Clock, TimeScaleTextIsAPositiveNumberOrOne) {
  struct Case {
    const char* text;
    double scale;
  };
  // Above the largest scale, a wait would last for ever in effect: the scale is 1.
  const Case cases[] = {{nullptr, 1.0}, {"", 1.0},     {"0.05", 0.05}, {"3", 3.0},    {"0", 1.0},
                        {"-2", 1.0},    {"fast", 1.0}, {"1e400", 1.0}, {"0.5x", 1.0}, {"nan", 1.0},
                        {"10", 10.0},   {"10.5", 1.0}, {"1e12", 1.0},  {"-1", 1.0},   {"inf", 1.0}};
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(ParseTimeScale(c.text), c.scale) << (c.text ? c.text : "(null)");
  }
}

}  // namespace
}  // namespace tandor

namespace tandor::testing {
namespace {

// Threads that pause side by side: the time is that of the longest, not the sum of their pauses,
// and a thread sees each of its own pauses last exactly as long as it asked.
TEST(LockstepClock, ThreadsPausingSideBySideTakeTheLongestTime) {
  LockstepClock clock;
  // A thread takes part from its first pause: both do before either waits.
  std::latch both_taking_part(2);
  std::vector<uint64_t> ends(2);
  std::thread steps([&] {
    clock.Pause(0);
    both_taking_part.arrive_and_wait();
    for (int step = 0; step < 3; ++step) {
      const uint32_t before = clock.TickCount();
      clock.Pause(100);
      EXPECT_EQ(ElapsedMs(before, clock.TickCount()), 100u);
    }
    ends[0] = clock.NowMs();
  });
  std::thread one([&] {
    clock.Pause(0);
    both_taking_part.arrive_and_wait();
    clock.Pause(250);
    ends[1] = clock.NowMs();
  });
  steps.join();
  one.join();
  EXPECT_EQ(ends[0], 300u);
  EXPECT_EQ(ends[1], 250u);
  EXPECT_EQ(clock.NowMs(), 300u);
}

// A thread that left to wait for others, or that ended, holds nobody's time: no thread is counted
// as stuck (which the clock would say on stderr).
TEST(LockstepClock, ThreadsThatLeftOrEndedDoNotHoldTheTime) {
  LockstepClock clock;
  ::testing::internal::CaptureStderr();
  clock.Pause(10);
  clock.Leave();
  std::thread([&] { clock.Pause(20); }).join();
  std::thread([&] { clock.Pause(1000); }).join();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(clock.NowMs(), 1030u);
}

}  // namespace
}  // namespace tandor::testing
