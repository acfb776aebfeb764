#include <climits>

#include "dialog_fixture.h"

namespace tandor::testing {
namespace {

TEST_F(DialogTest, ProgressOutsideZeroToHundredOrEqualToTheLastChangesNothing) {
  // The last value starts at 0, so a first report of 0 is "the same value" too.
  for (const int32_t percent : {101, -1, 0, INT32_MIN, INT32_MAX}) {
    const DialogState before = model.state();
    Progress(percent);
    EXPECT_EQ(model.state(), before) << percent;
  }
  EXPECT_TRUE(calls.empty());
}

TEST_F(DialogTest, ProgressSetsLabelAndBarOncePerNewValue) {
  Progress(42);
  Progress(42);
  DialogState state = model.state();
  EXPECT_EQ(state.percent, "42%");
  EXPECT_EQ(state.progress_position, 42);
  EXPECT_EQ(state.last_progress, 42);
  EXPECT_EQ(calls, CallLog{"redraw"});

  Progress(100);
  Progress(0);  // 0 is a new value once the last one is not 0
  state = model.state();
  EXPECT_EQ(state.percent, "0%");
  EXPECT_EQ(state.progress_position, 0);
  EXPECT_EQ(calls, (CallLog{"redraw", "redraw", "redraw"}));
}

TEST_F(DialogTest, ProgressKeepsTheLastValidValueAcrossRejectedOnes) {
  Progress(30);
  Progress(101);
  Progress(-5);
  Progress(30);
  EXPECT_EQ(model.state().percent, "30%");
  EXPECT_EQ(calls, CallLog{"redraw"});
}

}  // namespace
}  // namespace tandor::testing
