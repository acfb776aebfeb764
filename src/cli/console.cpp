#include "cli/console.h"

#include <cstdio>

#include "cli/cli_texts.h"
#include "platform/text_format.h"

namespace tandor::cli {

namespace {

constexpr int kBarWidth = 20;
// A progress line redrawn in place must not wrap: "\r" returns only to the start of its last
// row. The line is kept within the columns of the narrowest usual terminal, less one for the
// cursor.
constexpr size_t kLineColumns = 79;

void WriteTo(FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

void Write(std::string_view text) {
  WriteTo(stdout, text);
}

// Columns a UTF-8 text takes: one per character (the texts are Latin and Cyrillic).
size_t Columns(std::string_view text) {
  size_t columns = 0;
  for (const char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++columns;
  }
  return columns;
}

// `text` cut to at most `columns` characters, marked with "~" when cut.
std::string CutToColumns(const std::string& text, size_t columns) {
  if (Columns(text) <= columns || columns == 0) return Columns(text) <= columns ? text : "";
  std::string cut;
  size_t taken = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool starts_character = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    if (starts_character && ++taken > columns - 1) break;
    cut += text[i];
  }
  return cut + "~";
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
    // On a terminal each step gets a line of its own above the progress line, which then has
    // room for the image, the bytes, the rate and the time left.
    if (summary_.phase() != shown_phase_) {
      shown_phase_ = summary_.phase();
      ClearProgressLine();
      Write(std::string(PhaseText(shown_phase_, settings_.language)) + "\n");
    }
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
  const int32_t percent = summary_.percent();
  const int filled = percent * kBarWidth / 100;
  std::string text = "[" + std::string(static_cast<size_t>(filled), '#') +
                     std::string(static_cast<size_t>(kBarWidth - filled), '-') + "]";
  text += Format(" %3d%%", percent);
  const uint8_t language = settings_.language;
  const std::string elapsed = DurationText(now_ms);
  const std::optional<TransferView> transfer = summary_.Transfer(now_ms);
  if (!transfer) {
    return text + "  " + elapsed + " " + std::string(Text(CliText::kElapsed, language));
  }
  // The pieces in the order shown; those that do not fit go, the least needed first, and the
  // image's name is cut to what is left.
  std::string image;
  if (!transfer->image.empty()) {
    image = Text(CliText::kProgressImage, language,
                 {transfer->image, std::to_string(transfer->image_number),
                  std::to_string(transfer->image_count)});
  }
  const std::string bytes = Text(CliText::kProgressBytes, language,
                                 {ByteText(transfer->bytes_done), ByteText(transfer->bytes_total)});
  std::string rate;
  if (transfer->bytes_per_second > 0) {
    rate = ByteText(static_cast<int64_t>(transfer->bytes_per_second)) + "/s";
  }
  std::string left;
  if (transfer->seconds_left) {
    left = Text(CliText::kProgressLeft, language, {DurationText(*transfer->seconds_left * 1000)});
  }
  std::string shown_bytes = bytes;
  std::string shown_elapsed = elapsed;
  auto width = [&] {
    size_t columns = Columns(text);
    for (const std::string* piece : {&image, &shown_bytes, &rate, &left, &shown_elapsed}) {
      if (!piece->empty()) columns += 2 + Columns(*piece);
    }
    return columns;
  };
  for (std::string* piece : {&shown_elapsed, &rate, &left, &shown_bytes}) {
    if (width() <= kLineColumns) break;
    piece->clear();
  }
  if (width() > kLineColumns && !image.empty()) {
    const size_t others = width() - Columns(image);
    image = CutToColumns(image, others < kLineColumns ? kLineColumns - others : 0);
  }
  for (const std::string* piece : {&image, &shown_bytes, &rate, &left, &shown_elapsed}) {
    if (!piece->empty()) text += "  " + *piece;
  }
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
