#include "cli/console.h"

#include <cstdio>

#include "cli/cli_texts.h"
#include "platform/text_format.h"

namespace tandor::cli {

namespace {

constexpr int kBarWidth = 30;
// The images' progress spans these points; the rate is shown between them.
constexpr int32_t kFirstImagePoint = 21;
constexpr int32_t kResetPoint = 90;

std::string ElapsedText(uint32_t ms) {
  const uint32_t seconds = ms / 1000;
  if (seconds >= 3600) {
    return Format("%u:%02u:%02u", seconds / 3600, seconds / 60 % 60, seconds % 60);
  }
  return Format("%02u:%02u", seconds / 60, seconds % 60);
}

void WriteTo(FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

void Write(std::string_view text) {
  WriteTo(stdout, text);
}

}  // namespace

void Console::Draw(const DialogState& state, uint32_t now_ms) {
  if (settings_.json) return;
  std::lock_guard lock(mutex_);
  // A result is the command's verdict, which it prints as its last line.
  if (state.status != status_ && state.phase != DialogPhase::kFinished) {
    status_ = state.status;
    if (!status_.empty()) {
      ClearProgressLine();
      Write(status_ + "\n");
      if (progress_shown_) DrawProgress(now_ms);
    }
  }
  if (state.progress_position <= 0 || percent_ == state.progress_position) return;
  percent_ = state.progress_position;
  if (!images_started_ms_ && *percent_ >= kFirstImagePoint) {
    images_started_ms_ = now_ms;
    images_start_percent_ = *percent_;
  }
  if (settings_.terminal) {
    DrawProgress(now_ms);
  } else {
    Write(Format("%d%%  %s\n", *percent_, ElapsedText(now_ms).c_str()));
  }
}

void Console::Tick(uint32_t now_ms) {
  if (settings_.json || !settings_.terminal) return;
  std::lock_guard lock(mutex_);
  if (progress_shown_ && ProgressText(now_ms) != progress_line_) DrawProgress(now_ms);
}

void Console::Line(std::string_view text) {
  if (settings_.json) return;
  std::lock_guard lock(mutex_);
  ClearProgressLine();
  progress_shown_ = false;
  Write(std::string(text) + "\n");
}

void Console::ErrorLine(std::string_view text) {
  if (settings_.json) return;
  std::lock_guard lock(mutex_);
  // On a terminal both streams share the screen: the progress line is cleared first, and drawn
  // again below the message by the next change.
  ClearProgressLine();
  progress_shown_ = false;
  WriteTo(stderr, std::string(text) + "\n");
}

void Console::JsonLine(std::string_view object) {
  if (!settings_.json) return;
  std::lock_guard lock(mutex_);
  Write(std::string(object) + "\n");
}

void Console::Finish() {
  std::lock_guard lock(mutex_);
  if (settings_.terminal && progress_shown_) Write("\n");
  progress_shown_ = false;
}

void Console::DrawProgress(uint32_t now_ms) {
  const std::string line = ProgressText(now_ms);
  // Pad over a longer previous line; "\r" alone does not clear it.
  const size_t padding =
      progress_line_.size() > line.size() ? progress_line_.size() - line.size() : 0;
  Write("\r" + line + std::string(padding, ' '));
  progress_line_ = line;
  progress_shown_ = true;
}

std::string Console::ProgressText(uint32_t now_ms) const {
  const int32_t percent = percent_.value_or(0);
  const int filled = percent * kBarWidth / 100;
  std::string text = "[" + std::string(static_cast<size_t>(filled), '#') +
                     std::string(static_cast<size_t>(kBarWidth - filled), '-') + "]";
  text += Format(" %3d%%  %s %s", percent, ElapsedText(now_ms).c_str(),
                 std::string(Text(CliText::kElapsed, settings_.language)).c_str());
  if (images_started_ms_ && percent > images_start_percent_ && percent < kResetPoint &&
      settings_.bytes_per_point > 0 && now_ms > *images_started_ms_) {
    const double bytes = (percent - images_start_percent_) * settings_.bytes_per_point;
    const double seconds = (now_ms - *images_started_ms_) / 1000.0;
    text += Format("  %.1f MB/s", bytes / seconds / 1e6);
  }
  return text;
}

void Console::ClearProgressLine() {
  if (!settings_.terminal || !progress_shown_) return;
  Write("\r" + std::string(progress_line_.size(), ' ') + "\r");
}

}  // namespace tandor::cli
