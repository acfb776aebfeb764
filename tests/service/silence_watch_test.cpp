#include "service/silence_watch.h"

#include <gtest/gtest.h>

namespace tandor::testing {
namespace {

constexpr uint32_t kLimit = SilenceWatch::kLimitMs;

TEST(SilenceWatch, TripsOnlyWhenNothingAnsweredForTheWholeBound) {
  SilenceWatch watch;
  EXPECT_TRUE(watch.Answered(0)) << "no watch runs";
  EXPECT_FALSE(watch.Silent(kLimit * 10, 0));

  // Started near the wrap of the tick count, as GetTickCount's may be.
  const uint32_t start = 0xFFFFFFFFu - 1000;
  watch.Start(start, 7);
  EXPECT_FALSE(watch.Answered(7));
  EXPECT_FALSE(watch.Silent(start + kLimit - 1, 7));
  EXPECT_TRUE(watch.Silent(start + kLimit, 7));
  EXPECT_TRUE(watch.tripped());
  // Tripped stays tripped until the next start, whatever comes later.
  EXPECT_TRUE(watch.Silent(start + kLimit + 1, 8));

  // A device that answered once is awake.
  watch.Start(0, 7);
  EXPECT_FALSE(watch.tripped());
  EXPECT_TRUE(watch.Answered(8));
  EXPECT_FALSE(watch.Silent(kLimit * 10, 8));
  EXPECT_FALSE(watch.tripped());
}

}  // namespace
}  // namespace tandor::testing
