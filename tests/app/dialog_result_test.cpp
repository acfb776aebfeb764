/*
 * Tests how a result report is shown. Each code gets its text in the current language on the
 * status line and in a message box. Every code but replug then pauses and closes the window. After
 * an upgrade the held watcher makes the close path open the port once more, and a replug result
 * leaves the dialog to the watcher's cycles. A report delivered while the box is up is handled in
 * between.
 */
#include <algorithm>

#include "dialog_fixture.h"

namespace tandor::testing {
namespace {

// One code, the English string id of its expected text, and whether the window closes after the
// box.
struct ResultCase {
  int32_t code;
  int english_id;
  bool closes;
};
// The last two codes are not named results and both fall to the download-failed text.
const ResultCase kResults[] = {
    {.code = RESULT_SUCCESS, .english_id = ui_text::kSuccess, .closes = true},
    {.code = RESULT_VERSION_MISMATCH, .english_id = ui_text::kVersionMismatch, .closes = true},
    {.code = RESULT_NO_IMEI, .english_id = ui_text::kNoImei, .closes = true},
    {.code = RESULT_REPLUG, .english_id = ui_text::kReplug, .closes = false},
    {.code = 7, .english_id = ui_text::kDownloadFailed, .closes = true},
    {.code = -1, .english_id = ui_text::kDownloadFailed, .closes = true},
};

// The calls a result makes once the status line shows its text, with no watcher to put back.
CallLog ResultCalls(const std::string& text, bool closes) {
  // Worked: replug gives {"redraw", "message:..."}; every other code adds "pause:500" and "close".
  CallLog expected{"redraw", "message:" + text};
  if (closes) expected.insert(expected.end(), {"pause:500", "close"});
  return expected;
}

TEST_F(DialogTest, ResultShowsItsRussianTextInStatusAndBoxThenClosesUnlessReplug) {
  // No watcher is running, so no case adds hold and port calls.
  actions.watcher_running = false;
  for (const ResultCase& test : kResults) {
    calls.clear();
    Result(test.code);
    const std::string text = Russian(test.english_id);
    EXPECT_EQ(model.state().status, text) << test.code;
    EXPECT_EQ(model.state().result_code, test.code);
    EXPECT_EQ(model.state().phase, DialogPhase::kFinished);
    EXPECT_EQ(calls, ResultCalls(text, test.closes)) << test.code;
  }
}

// SwitchToEnglish also clears the log, so each case compares only its own calls.
TEST_F(DialogTest, ResultFollowsTheLanguageFlagAtTheMomentItIsShown) {
  actions.watcher_running = false;
  SwitchToEnglish();
  for (const ResultCase& test : kResults) {
    calls.clear();
    Result(test.code);
    const std::string text = English(test.english_id);
    EXPECT_EQ(model.state().status, text) << test.code;
    EXPECT_EQ(calls, ResultCalls(text, test.closes)) << test.code;
  }
  EXPECT_EQ(English(ui_text::kDownloadFailed), "Download failed, please download again.");
}

// The click holds the watcher and starts the upgrade; the flag is then cleared by hand, as the
// worker would do before reporting.
TEST_F(DialogTest, ResultAfterAnUpgradePutsTheDeviceBackOnceMoreAndCloses) {
  WatcherCycle("V1", "COM7");
  model.ClickUpdate();
  actions.upgrade_running = false;  // the worker clears its flag before it reports
  calls.clear();
  Result(RESULT_SUCCESS);
  // The held watcher still counts as running, so the close guard opens the port again.
  EXPECT_EQ(calls, (CallLog{"redraw", "message:" + Russian(ui_text::kSuccess), "pause:500", "hold",
                            "init_port", "after_download", "close"}));
}

// An empty cycle first keeps the phase at searching, so replug is seen to move it to finished and
// the next cycle to ready.
TEST_F(DialogTest, ReplugResultKeepsTheDialogOpenAndTheWatcherCyclesGoOn) {
  WatcherCycle("", "");
  Result(RESULT_REPLUG);
  ASSERT_EQ(model.state().phase, DialogPhase::kFinished);
  WatcherCycle("V1", "COM7");
  const DialogState state = model.state();
  EXPECT_EQ(state.version, "V1");
  EXPECT_EQ(state.port, "COM7");
  EXPECT_EQ(state.status, Russian(ui_text::kReady));
  EXPECT_TRUE(state.update_enabled);
  EXPECT_EQ(state.phase, DialogPhase::kReady);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "close"), 0);
}

TEST_F(DialogTest, ReportDeliveredWhileTheResultBoxIsUpIsHandledAsItsOwnReaction) {
  // The report goes in through the ReportSink interface, as it would from another sender.
  ReportSink& sink = model;
  // Deliver is called from inside ShowMessage, so the version report is handled before the
  // result's own handling returns.
  view.while_message_shown = [&] {
    ReportRecord version;
    version.kind = ReportKind::kVersion;
    version.text = "V1";
    sink.Deliver(version);
    // The view may read the model from inside a reaction.
    EXPECT_EQ(model.state().version, "V1");
  };
  Result(RESULT_REPLUG);
  // The nested version report adds one redraw after the message, and replug adds neither pause nor
  // close.
  EXPECT_EQ(calls, (CallLog{"redraw", "message:" + Russian(ui_text::kReplug), "redraw"}));
  EXPECT_EQ(model.state().phase, DialogPhase::kReady);
}

}  // namespace
}  // namespace tandor::testing
