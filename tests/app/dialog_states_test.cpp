/*
 * Tests the dialog's phases through watcher cycles, the "Update" click, the upgrade and its
 * result. Each step is checked through phase, status text and whether "Update" is enabled, with
 * the language button hidden at every step. Cycles with a version and a port move the dialog to
 * ready, and empty ones move it back to searching. A click on an enabled button holds the watcher,
 * redraws and starts the upgrade in that order. During the upgrade, late cycles, flagged hints and
 * progress leave phase and status alone until the result.
 */
#include "dialog_fixture.h"

namespace tandor::testing {
namespace {

// The three things each step compares.
struct Shown {
  DialogPhase phase;
  std::string status;
  bool update_enabled;
};

// Also checks that the language button stays hidden, whatever the step.
void ExpectShown(const DialogModel& model, const Shown& expected, const char* step) {
  const DialogState state = model.state();
  EXPECT_EQ(state.phase, expected.phase) << step;
  EXPECT_EQ(state.status, expected.status) << step;
  EXPECT_EQ(state.update_enabled, expected.update_enabled) << step;
  EXPECT_FALSE(state.language_button_visible) << step;
}

TEST_F(DialogTest, WatcherCyclesMoveBetweenSearchingAndReady) {
  const std::string searching = Russian(ui_text::kSearching);
  const std::string ready = Russian(ui_text::kReady);
  struct CycleCase {
    const char* step;
    const char* version;
    const char* port;
    Shown shown;
  };
  // The steps run in order on one model, so each starts from the state the one before left.
  const CycleCase cycles[] = {
      {.step = "no device",
       .version = "",
       .port = "",
       .shown = {.phase = DialogPhase::kSearching, .status = searching, .update_enabled = false}},
      {.step = "device answers",
       .version = "V1",
       .port = "COM7",
       .shown = {.phase = DialogPhase::kReady, .status = ready, .update_enabled = true}},
      // The version is reported first: an unread version disables "Update", the port then
      // enables it again while the status still says "Searching…".
      {.step = "version unread",
       .version = "",
       .port = "COM7",
       .shown = {.phase = DialogPhase::kSearching, .status = searching, .update_enabled = true}},
      {.step = "device gone",
       .version = "",
       .port = "",
       .shown = {.phase = DialogPhase::kSearching, .status = searching, .update_enabled = false}},
      {.step = "device back",
       .version = "V2",
       .port = "COM8",
       .shown = {.phase = DialogPhase::kReady, .status = ready, .update_enabled = true}},
  };
  // Before any cycle the status is still empty, unlike the searching text a cycle writes.
  ExpectShown(model, {DialogPhase::kSearching, "", false}, "start");
  for (const CycleCase& cycle : cycles) {
    WatcherCycle(cycle.version, cycle.port);
    ExpectShown(model, cycle.shown, cycle.step);
    EXPECT_EQ(model.state().version, cycle.version) << cycle.step;
    EXPECT_EQ(model.state().port, cycle.port) << cycle.step;
  }
}

// Holding the watcher comes first, so it sends no cycle between the redraw and the start.
TEST_F(DialogTest, ClickHoldsTheWatcherBeforeStartingTheUpgrade) {
  WatcherCycle("V1", "COM7");
  calls.clear();
  EXPECT_TRUE(model.ClickUpdate());
  ExpectShown(model, {DialogPhase::kUpgrading, Russian(ui_text::kDownloading), false}, "click");
  EXPECT_FALSE(model.state().language_button_enabled);
  // Exactly one redraw sits between hold and start.
  EXPECT_EQ(calls, (CallLog{"hold", "redraw", "start"}));
}

TEST_F(DialogTest, ClickOnADisabledUpdateButtonStartsNothingAndSaysSo) {
  // Never seen, and seen, then gone with the watcher's next cycle (while a front end asked the
  // user whether to go on): the caller must not wait for a worker.
  WatcherCycle("", "");
  // A refused click makes no call at all, not even a redraw, and leaves the phase at searching.
  calls.clear();
  EXPECT_FALSE(model.ClickUpdate());
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(model.state().phase, DialogPhase::kSearching);

  // Seen and then gone: the second, empty cycle disables "Update" again before the click.
  WatcherCycle("V1", "COM7");
  WatcherCycle("", "");
  calls.clear();
  EXPECT_FALSE(model.ClickUpdate());
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(model.state().phase, DialogPhase::kSearching);
}

TEST_F(DialogTest, UpgradeKeepsUpdateDisabledAndHidesServiceHintsUntilTheResult) {
  WatcherCycle("V1", "COM7");
  model.ClickUpdate();
  // The state each report below must leave unchanged.
  const Shown upgrading{DialogPhase::kUpgrading, Russian(ui_text::kDownloading), false};

  // A cycle the watcher had sent before it was held only refreshes the fields.
  WatcherCycle("V1", "COM7");
  ExpectShown(model, upgrading, "late watcher cycle");
  WatcherCycle("", "COM7");
  ExpectShown(model, upgrading, "late empty version");

  // A nonzero flag sends the hint to debug output only, so the status keeps the downloading text.
  const int32_t service_flag = 1;
  ReportRecord hint;
  hint.kind = ReportKind::kHint;
  hint.text = "ID_HINT_START";
  hint.flag = &service_flag;
  model.HandleReport(hint);
  Progress(16);
  ExpectShown(model, upgrading, "service reports");
  // Progress still moves the percent label during the upgrade.
  EXPECT_EQ(model.state().percent, "16%");

  // Both flags are cleared so that the result closes without the extra port calls.
  actions.upgrade_running = false;
  actions.watcher_running = false;
  Result(RESULT_SUCCESS);
  ExpectShown(model, {DialogPhase::kFinished, Russian(ui_text::kSuccess), false}, "result");
}

}  // namespace
}  // namespace tandor::testing
