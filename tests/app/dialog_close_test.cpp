/*
 * Drives DialogModel through RequestClose with a logging view and actions. During an upgrade,
 * closing only shows the still-running message in the current language. Otherwise the watcher's
 * state and whether the port opens decide which device steps run before the close.
 */
#include "dialog_fixture.h"

namespace tandor::testing {
namespace {

TEST_F(DialogTest, CloseDuringAnUpgradeShowsStillRunningAndStaysOpen) {
  WatcherCycle("V1", "COM7");
  model.ClickUpdate();
  // Cleared so the log holds only what the close did, not the upgrade's own calls.
  calls.clear();
  model.RequestClose();
  EXPECT_EQ(calls, CallLog{"message:" + Russian(ui_text::kStillRunning)});

  SwitchToEnglish();
  model.RequestClose();
  EXPECT_EQ(calls, CallLog{"message:Still running. Can not exit"});
}

TEST_F(DialogTest, CloseWhileTheWatcherRunsHoldsItPutsTheDeviceBackAndCloses) {
  struct CloseCase {
    const char* name;
    bool watcher_running;
    bool port_opens;
    CallLog expected;
  };
  const CloseCase cases[] = {
      {.name = "port opens",
       .watcher_running = true,
       .port_opens = true,
       .expected = {"hold", "init_port", "after_download", "close"}},
      {.name = "port does not open",
       .watcher_running = true,
       .port_opens = false,
       .expected = {"hold", "init_port", "close"}},
      {.name = "no watcher", .watcher_running = false, .port_opens = true, .expected = {"close"}},
  };
  for (const CloseCase& test : cases) {
    // Each case starts from an empty log, and the fixture's actions are set before RequestClose
    // reads them.
    calls.clear();
    actions.watcher_running = test.watcher_running;
    actions.port_opens = test.port_opens;
    model.RequestClose();
    EXPECT_EQ(calls, test.expected) << test.name;
  }
}

}  // namespace
}  // namespace tandor::testing
