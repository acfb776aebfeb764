/*
 * Tests that the dialog's fixed labels, language button and title follow the language flag.
 * ExpectLabelsIn pairs each fixed control with the English string id it should show and compares
 * against the text of that pair in the given language. The cases cover the initial Russian state,
 * a toggle and back, and a model built in English. A toggle redraws once, resets the percent label
 * and empties port, version and status, which the next watcher reports fill again.
 */
#include "app/dialog_controls.h"
#include "dialog_fixture.h"

namespace tandor::testing {
namespace {

// The fixed controls in the order their texts are written; their pairs follow one another in
// the string table from the compatibility line on.
const int kLabelControls[] = {1000, 1001, 1002, 1003, 1004, 1005, 1007, 1008,
                              1009, 1010, 1011, 1012, 1014, 1017, 1021};

// Checks both the order of the label list and each control's text, so a label written for the
// wrong control fails even if the text is right.
void ExpectLabelsIn(const DialogState& state, uint8_t language) {
  // Asserted first so the loop below never indexes past the end of the labels.
  ASSERT_EQ(state.labels.size(), std::size(kLabelControls));
  for (size_t i = 0; i < std::size(kLabelControls); ++i) {
    const int control = kLabelControls[i];
    // Each control's pair sits two ids past the previous one's: the third control, 1002, expects
    // kCompatibility + 4.
    const int english_id = ui_text::kCompatibility + 2 * static_cast<int>(i);
    EXPECT_EQ(state.labels[i].control, control);
    // The control number is streamed so a failure names the label that differs.
    EXPECT_EQ(state.TextOf(control), PairText(english_id, language)) << control;
  }
}

// No report has arrived yet: "Update" is off, the language button is hidden and disabled, and the
// phase is searching.
TEST_F(DialogTest, StartsInRussianWithTheTitleAndAHiddenEnglishButton) {
  const DialogState state = model.state();
  EXPECT_EQ(state.language, kLanguageRussian);
  EXPECT_EQ(state.title, "DL_RW45PLUS_TNV_RU_EUV1.00.00");
  EXPECT_EQ(state.TextOf(dialog_control::kUpdateButton), "Загрузка");
  EXPECT_EQ(state.TextOf(dialog_control::kLanguageButton), "English");
  EXPECT_FALSE(state.language_button_visible);
  EXPECT_FALSE(state.language_button_enabled);
  EXPECT_FALSE(state.update_enabled);
  EXPECT_EQ(state.TextOf(dialog_control::kPercent), "0%");
  EXPECT_EQ(state.status, "");
  EXPECT_EQ(state.last_progress, 0);
  EXPECT_EQ(state.phase, DialogPhase::kSearching);
  ExpectLabelsIn(state, kLanguageRussian);
}

// A cycle and a progress value are sent first so the test can see which fields the toggle clears
// and which it keeps.
TEST_F(DialogTest, SwitchWritesTheOtherLanguageAndClearsTheFieldsUntilTheNextReports) {
  WatcherCycle("V1", "COM7");
  Progress(42);
  // Cleared so that only the calls the toggle makes are compared below.
  calls.clear();

  model.ToggleLanguage();
  DialogState state = model.state();
  EXPECT_EQ(state.language, kLanguageEnglish);
  ExpectLabelsIn(state, kLanguageEnglish);
  EXPECT_EQ(state.TextOf(dialog_control::kLanguageButton), "Russian");
  EXPECT_EQ(state.title, "DL_RW45PLUS_TNV_RU_EUV1.00.00");
  EXPECT_EQ(state.port, "");
  EXPECT_EQ(state.version, "");
  EXPECT_EQ(state.status, "");
  // The label starts over, the bar and the last value stay.
  EXPECT_EQ(state.percent, "0%");
  EXPECT_EQ(state.progress_position, 42);
  EXPECT_EQ(state.last_progress, 42);
  EXPECT_EQ(calls, CallLog{"redraw"});  // the whole window at once

  // The port is sent before the version here; the ready status comes only once the version
  // arrives, and it is now English.
  Port("COM7");
  EXPECT_EQ(model.state().port, "COM7");
  Version("V1");
  EXPECT_EQ(model.state().status, "Ready. Now click the \"Update\" button to start the update.");

  // Toggling again goes back to Russian and brings every label back in that language.
  model.ToggleLanguage();
  state = model.state();
  EXPECT_EQ(state.language, kLanguageRussian);
  ExpectLabelsIn(state, kLanguageRussian);
  EXPECT_EQ(state.TextOf(dialog_control::kLanguageButton), "English");
}

// The third argument picks the starting language; this model shares the fixture's view and log,
// and the empty log shows that construction made no call.
TEST_F(DialogTest, ModelCanStartInEnglishForTheCommandLine) {
  DialogModel english(view, actions, kLanguageEnglish);
  const DialogState state = english.state();
  ExpectLabelsIn(state, kLanguageEnglish);
  EXPECT_EQ(state.TextOf(dialog_control::kLanguageButton), "Russian");
  EXPECT_TRUE(calls.empty());  // construction does not draw
}

}  // namespace
}  // namespace tandor::testing
