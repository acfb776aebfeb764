// DialogModel: the main dialog without a window. It holds everything the dialog shows
// (DialogState), applies every report of the workers and the download service, the "Update"
// click, the language switch and the close guard, and asks its view (DialogView) and the
// application (DialogActions) for what it cannot do itself. The Windows dialog and the command
// line both draw this one model.
//
// Threads. Every reaction (HandleReport, ClickUpdate, ToggleLanguage, ApplyLanguage,
// RequestClose) runs under the model's lock, one at a time, and calls the view and the actions
// with the lock held. The lock is recursive, so the view may read state() from inside a
// callback, and a report handled while a message box is up on the same thread (the Windows
// dialog's message loop does that) runs as its own reaction.
// - The Windows dialog delivers reports as the window message WM_DOWNLOAD_REPORT
//   (SendMessageW, kWmDownloadReport) and calls HandleReport on its own thread; it does not use
//   Deliver.
// - Front ends without a window thread (the command line) pass the model to the workers as
//   their ReportSink: Deliver handles the report on the sender's thread, and a sender waits for
//   the lock while another reaction runs, as it would wait in SendMessageW.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "app/dialog_actions.h"
#include "app/dialog_state.h"
#include "app/dialog_view.h"
#include "service/report.h"

namespace tandor {

class DialogModel final : public ReportSink {
 public:
  // The pause between the dismissed result box and the close.
  static constexpr uint32_t kCloseDelayMs = 500;

  // The state after start-up: the texts of `language` (the dialog starts in Russian), last
  // progress 0, "Update" disabled. The view is not called here; draw state() once after
  // construction.
  DialogModel(DialogView& view, DialogActions& actions, uint8_t language = kLanguageRussian);

  // A copy of the state, consistent even while another thread runs a reaction.
  DialogState state() const;
  // How many port reports have been handled: the watcher ends each of its looks with one, so a
  // front end can tell a later look from the one it has seen.
  uint64_t PortReports() const;

  // One report of the table: progress, hint, log, version, port, result, trace; every other
  // kind (2, 4, the device record, the never-sent text, anything above 10) is ignored. Texts are
  // cut to kReportTextMax UTF-16 units. A result is shown in the status line and a message box,
  // then, for every code but the re-plug one, the model pauses kCloseDelayMs and runs the close
  // guard, which closes the window.
  void HandleReport(const ReportRecord& report);
  // ReportSink: HandleReport on the caller's thread.
  void Deliver(const ReportRecord& report) override { HandleReport(report); }

  // Writes the texts of the current language: empties the port, version and status fields,
  // sets the percent label to "0%", the title, the labels and the language button (the name of
  // the other language). The progress bar and the last progress value stay.
  void ApplyLanguage();
  // The language button: inverts the language flag and applies the texts.
  void ToggleLanguage();

  // The "Update" button: holds the watcher, disables both buttons, shows "Downloading…" and
  // starts the upgrade worker. Ignored while the button is disabled, as a disabled button
  // cannot be clicked. true: the worker was started; false: "Update" was disabled (the watcher
  // may have lost the device since a front end last looked), nothing was done.
  bool ClickUpdate();

  // The close guard (the title bar's close, and the close after a result). While an upgrade
  // runs: the "Still running" box and the dialog stays. Otherwise, while the watcher runs: hold
  // it, open the device port and, if it opened, run the after-download steps; then close.
  void RequestClose();

 private:
  template <typename Change>
  void Update(Change&& change);
  std::string_view Text(int english_id) const;
  void WriteLanguageTexts(DialogState& state) const;

  void ShowProgress(int32_t percent);
  void ShowHint(const std::string& text, const int32_t* flag);
  void ShowVersion(const std::string& version);
  void ShowPort(const std::string& port);
  void ShowResult(int32_t code, const ReportRecord* second);
  void CloseGuard();

  DialogView& view_;
  DialogActions& actions_;
  mutable std::recursive_mutex mutex_;
  DialogState state_;
  // Set by the click before anything else: from then on the watcher is held for good, and a
  // version or port report it had already sent must not re-enable "Update" or change the status.
  bool upgrade_started_ = false;
  uint64_t port_reports_ = 0;
};

}  // namespace tandor
