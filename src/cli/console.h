// The command line's output: the dialog's status line and progress drawn on a terminal (a status
// line of its own whenever it changes, and one progress line redrawn in place: bar, percent,
// elapsed time and, while images are written, the transfer rate), or as plain lines when stdout
// is not a terminal (one per status and per whole-percent change), or nothing but JSON objects.
// Errors and warnings go to stderr, so that stdout carries the results only. Safe to call from
// several threads.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "app/dialog_state.h"

namespace tandor::cli {

class Console {
 public:
  struct Settings {
    bool terminal = false;  // stdout is a terminal: redraw in place
    bool json = false;      // only JSON objects on stdout
    uint8_t language = kLanguageEnglish;
    // Image bytes one progress point stands for while images are written (the progress of the
    // images is their size share of 70 points); 0: no transfer rate.
    double bytes_per_point = 0;
  };

  explicit Console(Settings settings) : settings_(settings) {}

  // Draws what changed in the dialog's status line and progress; `now_ms` is the elapsed time
  // of the command. A result in the status line is left to the command, which ends with it.
  void Draw(const DialogState& state, uint32_t now_ms);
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
    settings_.bytes_per_point = bytes;
  }

 private:
  void DrawProgress(uint32_t now_ms);
  std::string ProgressText(uint32_t now_ms) const;
  void ClearProgressLine();

  Settings settings_;
  std::mutex mutex_;
  std::string status_;
  std::optional<int32_t> percent_;
  bool progress_shown_ = false;
  std::string progress_line_;
  // When the images started (the first point above 20) and at which point.
  std::optional<uint32_t> images_started_ms_;
  int32_t images_start_percent_ = 0;
};

}  // namespace tandor::cli
