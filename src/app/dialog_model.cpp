/*
 * Applies reports, clicks, language switches and close requests to one DialogState, and tells the
 * view only when that state really changed. Each public reaction takes the recursive lock and
 * makes its change inside Update, which compares a copy taken before with the result. The click
 * sets upgrade_started_ and holds the watcher before the worker starts, so reports already on
 * their way cannot touch the button or the status. Every result but the re-plug one ends in
 * CloseGuard, which is also the title bar's guard.
 */
#include "app/dialog_model.h"

#include <iterator>

#include "app/dialog_controls.h"
#include "platform/code_page.h"
#include "platform/text_format.h"

namespace tandor {
namespace {

// The fixed texts: each control with the English id of its pair, in the order they are written.
struct LabelSource {
  int control;
  int english_id;
};
// This order becomes the order of DialogState::labels, which TextOf searches from the front.
constexpr LabelSource kLabelSources[] = {
    {dialog_control::kCompatibility, ui_text::kCompatibility},
    {dialog_control::kStepsHeading, ui_text::kStepsHeading},
    {dialog_control::kStep1, ui_text::kStep1},
    {dialog_control::kStep2, ui_text::kStep2},
    {dialog_control::kStep3, ui_text::kStep3},
    {dialog_control::kStep4, ui_text::kStep4},
    {dialog_control::kWarning1, ui_text::kWarning1},
    {dialog_control::kWarning2, ui_text::kWarning2},
    {dialog_control::kWarning3, ui_text::kWarning3},
    {dialog_control::kWarning4, ui_text::kWarning4},
    {dialog_control::kDuration, ui_text::kDuration},
    {dialog_control::kPortLabel, ui_text::kPortLabel},
    {dialog_control::kVersionLabel, ui_text::kVersionLabel},
    {dialog_control::kProgressLabel, ui_text::kProgressLabel},
    {dialog_control::kUpdateButton, ui_text::kUpdateButton},
};

constexpr int32_t kMaxPercent = 100;

// Every text of a report is copied into the dialog's 256-unit buffer (255 and the terminator).
std::string BoundedText(const std::string& text) {
  return CutToUtf16Units(text, kReportTextMax);
}

}  // namespace

// Texts go straight into state_, not through Update, so construction never calls the view.
DialogModel::DialogModel(DialogView& view, DialogActions& actions, uint8_t language)
    : view_(view), actions_(actions) {
  state_.language = language;
  WriteLanguageTexts(state_);
}

DialogState DialogModel::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

template <typename Change>
void DialogModel::Update(Change&& change) {
  // Update does not lock: every caller already holds mutex_. The defaulted == decides, so writing
  // the same values (say "COM7" over "COM7") makes no redraw.
  const DialogState before = state_;
  change(state_);
  if (state_ != before) view_.StateChanged();
}

std::string_view DialogModel::Text(int english_id) const {
  return PairText(english_id, state_.language);
}

// Text reads state_.language, not state's. This works because every caller passes state_ itself,
// which ToggleLanguage has already switched to the new language.
void DialogModel::WriteLanguageTexts(DialogState& state) const {
  // Port, version and status stay empty until the watcher's next cycle reports them. The phase and
  // the "Update" button keep their values.
  state.port.clear();
  state.version.clear();
  state.status.clear();
  state.percent = "0%";
  state.title = UiString(ui_text::kWindowTitle);
  state.labels.clear();
  for (const LabelSource& source : kLabelSources)
    state.labels.push_back({source.control, std::string(Text(source.english_id))});
  state.language_button_text =
      UiString(state.language != kLanguageRussian ? ui_text::kRussianName : ui_text::kEnglishName);
}

void DialogModel::ApplyLanguage() {
  std::lock_guard lock(mutex_);
  Update([this](DialogState& state) { WriteLanguageTexts(state); });
}

void DialogModel::ToggleLanguage() {
  std::lock_guard lock(mutex_);
  Update([this](DialogState& state) {
    // Any nonzero value counts as English, so a language of 2 toggles to Russian, and Russian
    // toggles to kLanguageEnglish.
    state.language = state.language != kLanguageRussian ? kLanguageRussian : kLanguageEnglish;
    WriteLanguageTexts(state);
  });
}

void DialogModel::HandleReport(const ReportRecord& report) {
  std::lock_guard lock(mutex_);
  switch (report.kind) {
    case ReportKind::kProgress:
      ShowProgress(report.value);
      break;
    case ReportKind::kHint:
      ShowHint(BoundedText(report.text), report.flag);
      break;
    case ReportKind::kLog:
    case ReportKind::kTrace:
      view_.DebugOutput(BoundedText(report.text));
      break;
    case ReportKind::kVersion:
      ShowVersion(BoundedText(report.text));
      break;
    case ReportKind::kPort:
      ShowPort(BoundedText(report.text));
      break;
    case ReportKind::kResult:
      ShowResult(report.value, report.second);
      break;
    default:
      // The device record, the never-sent text kind, the unused kinds and anything unknown.
      break;
  }
}

void DialogModel::ShowProgress(int32_t percent) {
  // Compared unsigned, so a negative value is out of range too.
  if (static_cast<uint32_t>(percent) > static_cast<uint32_t>(kMaxPercent) ||
      percent == state_.last_progress) {
    return;
  }
  Update([percent](DialogState& state) {
    state.last_progress = percent;
    state.percent = Format("%d%%", percent);
    state.progress_position = percent;
  });
}

void DialogModel::ShowHint(const std::string& text, const int32_t* flag) {
  // The service flags its hints: they are trace for the debugger, not for the status line.
  if (flag != nullptr && *flag != 0) {
    view_.DebugOutput(text);
    return;
  }
  Update([&text](DialogState& state) { state.status = text; });
}

void DialogModel::ShowVersion(const std::string& version) {
  Update([this, &version](DialogState& state) {
    state.version = version;
    if (upgrade_started_) return;
    const bool known = !version.empty();
    state.status = Text(known ? ui_text::kReady : ui_text::kSearching);
    state.update_enabled = known;
    state.phase = known ? DialogPhase::kReady : DialogPhase::kSearching;
  });
}

uint64_t DialogModel::PortReports() const {
  std::lock_guard lock(mutex_);
  return port_reports_;
}

void DialogModel::ShowPort(const std::string& port) {
  // This count is not part of the state, so it rises even when the report redraws nothing.
  ++port_reports_;
  // The watcher reports the version first, so a port seen without a version ends the cycle with
  // "Update" enabled and the status "Searching…".
  Update([this, &port](DialogState& state) {
    state.port = port;
    // An empty port never disables "Update"; the empty version delivered before it does that.
    if (!port.empty() && !upgrade_started_) state.update_enabled = true;
  });
}

void DialogModel::ShowResult(int32_t code, const ReportRecord* second) {
  const std::string text(Text(ResultTextId(code)));
  Update([&](DialogState& state) {
    state.status = text;
    state.phase = DialogPhase::kFinished;
    state.result_code = code;
    state.result_detail = second != nullptr ? BoundedText(second->text) : std::string();
  });
  // Returns when the message is dismissed. On Windows, further reports may run meanwhile as nested
  // reactions under the same lock.
  view_.ShowMessage(text);
  // The re-plug result comes from the watcher while the user can still act: the dialog stays.
  if (code == RESULT_REPLUG) return;
  view_.Pause(kCloseDelayMs);
  // CloseGuard refuses while the upgrade flag is set. After a normal result the held watcher still
  // counts as running, so the device is put back before the window closes.
  CloseGuard();
}

bool DialogModel::ClickUpdate() {
  std::lock_guard lock(mutex_);
  if (!state_.update_enabled) return false;
  // Set before the hold, so a watcher report queued behind this reaction finds the upgrade already
  // started. The hold comes before StartUpgrade so the worker never meets the watcher on the
  // device.
  upgrade_started_ = true;
  actions_.HoldWatcher();
  Update([this](DialogState& state) {
    state.update_enabled = false;
    state.language_button_enabled = false;
    state.status = Text(ui_text::kDownloading);
    state.phase = DialogPhase::kUpgrading;
  });
  actions_.StartUpgrade();
  return true;
}

void DialogModel::RequestClose() {
  std::lock_guard lock(mutex_);
  CloseGuard();
}

void DialogModel::CloseGuard() {
  if (actions_.UpgradeRunning()) {
    view_.ShowMessage(Text(ui_text::kStillRunning));
    return;
  }
  if (actions_.WatcherRunning()) {
    actions_.HoldWatcher();
    // If the port does not open, the after-download steps are skipped but the window still closes.
    // A watcher whose loop ended on its own gets neither step.
    if (actions_.InitPort()) actions_.AfterDownload();
  }
  view_.CloseWindow();
}

}  // namespace tandor
