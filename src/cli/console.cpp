#include "cli/console.h"

#include <cstdio>

#include "cli/cli_texts.h"
#include "platform/text_format.h"

namespace tandor::cli {

namespace {

constexpr int kBarWidth = 30;

void Write(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

void Console::Draw(const DialogState& state, uint32_t now_ms) {
  if (settings_.json) return;
  std::lock_guard lock(mutex_);
  // A result is the command's verdict, which it prints as its last line.
  if (state.status == status_ || state.phase == DialogPhase::kFinished) return;
  status_ = state.status;
  if (status_.empty()) return;
  ClearProgressLine();
  Write(status_ + "\n");
  if (progress_shown_) DrawProgress(now_ms);
}

void Console::Take(const ReportRecord& report, uint32_t now_ms) {
  std::lock_guard lock(mutex_);
  if (!summary_.Take(report, now_ms) || settings_.json || summary_.percent() <= 0) return;
  if (settings_.terminal) {
    DrawProgress(now_ms);
    return;
  }
  // One line per change of the percent, the step or the image; the bytes and the rate change
  // with every report and would repeat the line.
  const std::optional<TransferView> transfer = summary_.Transfer(now_ms);
  const std::string change =
      Format("%d %d %s", summary_.percent(), static_cast<int>(summary_.phase()),
             transfer ? transfer->image.c_str() : "");
  if (change == last_change_) return;
  last_change_ = change;
  std::string line = Format("%d%%  %s", summary_.percent(), DurationText(now_ms).c_str());
  const std::string step = StepText(now_ms);
  if (!step.empty()) line += "  " + step;
  Write(line + "\n");
}

RunSummary Console::Summary() {
  std::lock_guard lock(mutex_);
  return summary_;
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
  const int32_t percent = summary_.percent();
  const int filled = percent * kBarWidth / 100;
  std::string text = "[" + std::string(static_cast<size_t>(filled), '#') +
                     std::string(static_cast<size_t>(kBarWidth - filled), '-') + "]";
  text += Format(" %3d%%", percent);
  const std::string step = StepText(now_ms);
  if (!step.empty()) text += "  " + step;
  text += Format("  %s %s", DurationText(now_ms).c_str(),
                 std::string(Text(CliText::kElapsed, settings_.language)).c_str());
  return text;
}

std::string Console::StepText(uint32_t now_ms) const {
  const uint8_t language = settings_.language;
  std::string text(PhaseText(summary_.phase(), language));
  const std::optional<TransferView> transfer = summary_.Transfer(now_ms);
  if (!transfer) return text;
  if (!transfer->image.empty()) {
    text += ": " + Text(CliText::kProgressImage, language,
                        {transfer->image, std::to_string(transfer->image_number),
                         std::to_string(transfer->image_count)});
  }
  text += "  " + Text(CliText::kProgressBytes, language,
                      {ByteText(transfer->bytes_done), ByteText(transfer->bytes_total)});
  if (transfer->bytes_per_second > 0) {
    text += "  " + ByteText(static_cast<int64_t>(transfer->bytes_per_second)) + "/s";
  }
  if (transfer->seconds_left) {
    text += "  " +
            Text(CliText::kProgressLeft, language, {DurationText(*transfer->seconds_left * 1000)});
  }
  return text;
}

void Console::ClearProgressLine() {
  if (!settings_.terminal || !progress_shown_) return;
  Write("\r" + std::string(progress_line_.size(), ' ') + "\r");
}

}  // namespace tandor::cli
