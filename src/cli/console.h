// The command line's output: the dialog's status line and the operation's progress drawn on a
// terminal (a status line and a step line of their own whenever they change, and one progress line
// redrawn in place within 79 columns: bar, percent and, while images are written, the image, the
// bytes written of the list, the rate and the time left, then the elapsed time), or as plain lines
// when stdout is not a terminal (one per change of the status, the step, the image or the whole
// percent, each with the step), or nothing but JSON objects. Errors and warnings go to stderr,
// so that stdout carries the results only. Safe to call from several threads.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "app/dialog_state.h"
#include "cli/run_summary.h"
#include "service/report.h"

namespace tandor::cli {

class Console {
 public:
  struct Settings {
    bool terminal = false;  // stdout is a terminal: redraw in place
    bool json = false;      // only JSON objects on stdout
    uint8_t language = kLanguageEnglish;
  };

  explicit Console(Settings settings) : settings_(settings) {}

  // Draws the dialog's status line when it changed; `now_ms` is the elapsed time of the command.
  // A result in the status line is left to the command, which ends with it.
  void Draw(const DialogState& state, uint32_t now_ms);
  // Takes a report of the operation into its summary and draws the progress when the step, the
  // image or the percent changed.
  void Take(const ReportRecord& report, uint32_t now_ms);
  // What the operation did so far.
  RunSummary Summary();
  // Redraws the progress line if its elapsed time changed (a terminal only).
  void Tick(uint32_t now_ms);
  // A line of its own (a message, a verdict). Text mode only.
  void Line(std::string_view text);
  // An error or a warning, on a line of its own on stderr. Text mode only.
  void ErrorLine(std::string_view text);
  // One JSON object (already serialised) per line. JSON mode only.
  void JsonLine(std::string_view object);
  // Ends the progress line, so that what follows starts on a new line.
  void Finish();

  void SetBytesPerPoint(double bytes) {
    std::lock_guard lock(mutex_);
    summary_.SetBytesPerPoint(bytes);
  }

 private:
  void DrawProgress(uint32_t now_ms);
  std::string ProgressText(uint32_t now_ms) const;
  // The step, and the image with its bytes, rate and time left while images are written.
  std::string StepText(uint32_t now_ms) const;
  void ClearProgressLine();

  Settings settings_;
  std::mutex mutex_;
  std::string status_;
  RunSummary summary_;
  bool progress_shown_ = false;
  std::string progress_line_;
  // The step whose line was written last on a terminal.
  Phase shown_phase_ = Phase::kNone;
  // What the last plain progress line showed (percent, step, image).
  std::string last_change_;
};

}  // namespace tandor::cli
