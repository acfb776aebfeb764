// What an operation did, as its reports tell it: the step it is at, the image being written with
// the bytes written of the list, the rate and the time left, the images written and the device's
// data saved and written back. The console draws the progress from it and prints its summary at
// the end; the JSON events name its steps. Not locked: its owner serialises the calls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/report.h"

namespace tandor::cli {

// The steps of an operation, each started by a hint of its message key (the images by the first
// image report).
enum class Phase {
  kNone,
  kStart,
  kBackup,
  kDownloadMode,
  kProgrammerLoad,
  kProgrammerStart,
  kSecurityMode,
  kPartitionTable,
  kImages,
  kReset,
  kRestore,
};

// The step a hint's message key starts; kNone for any other key.
Phase PhaseOfKey(std::string_view key);
// The step's stable name in the JSON events ("backup", "images", ...).
std::string_view PhaseName(Phase phase);
// The step as the user reads it.
std::string_view PhaseText(Phase phase, uint8_t language);

// The images' transfer at one moment.
struct TransferView {
  std::string image;         // the image being written; empty once the last one is written
  int32_t image_number = 0;  // from 1
  int32_t image_count = 0;
  int64_t bytes_done = 0;  // of the list, the image being written estimated from the bar
  int64_t bytes_total = 0;
  double bytes_per_second = 0;           // 0: not known yet
  std::optional<uint32_t> seconds_left;  // of the images' writing
};

class RunSummary {
 public:
  // `bytes_per_point`: the image bytes one progress point stands for (the images share 70
  // points by size); 0: the bytes of the image being written are not estimated.
  explicit RunSummary(double bytes_per_point = 0) : bytes_per_point_(bytes_per_point) {}

  void SetBytesPerPoint(double bytes) { bytes_per_point_ = bytes; }

  // Takes one report at `now_ms`; true when the step, the image or the percent changed.
  bool Take(const ReportRecord& report, uint32_t now_ms);

  Phase phase() const { return phase_; }
  int32_t percent() const { return percent_; }
  // The transfer while images are written; nothing outside the images' step.
  std::optional<TransferView> Transfer(uint32_t now_ms) const;

  int32_t images_written() const { return images_written_; }
  int32_t image_count() const { return image_count_; }
  int64_t bytes_written() const { return bytes_written_; }
  // Milliseconds the images took, from the first one's start to the last one written.
  uint32_t images_ms() const { return images_ms_; }
  const std::optional<DataReport>& saved() const { return saved_; }
  const std::optional<DataReport>& restored() const { return restored_; }

  // The summary's lines: the firmware before and after (empty: unknown), the images written,
  // the data saved (or the backup used) and written back, and the total time.
  std::vector<std::string> Lines(uint8_t language, const std::string& old_version,
                                 const std::string& new_version, uint32_t total_ms) const;

 private:
  bool TakeImage(const ImageReport& image, uint32_t now_ms);
  int64_t BytesDone() const;

  double bytes_per_point_;
  Phase phase_ = Phase::kNone;
  int32_t percent_ = 0;
  std::optional<ImageReport> image_;  // the last image reported
  int32_t image_start_percent_ = 0;   // the percent when it started
  std::optional<uint32_t> images_started_ms_;
  int32_t images_written_ = 0;
  int32_t image_count_ = 0;
  int64_t bytes_written_ = 0;
  uint32_t images_ms_ = 0;
  std::optional<DataReport> saved_;  // kSaved or kLoaded
  std::optional<DataReport> restored_;
};

// "1.5 MB", "730 KB", "12 B": a byte count as the progress and the summary show it.
std::string ByteText(int64_t bytes);
// A folder text of the service ("/a/b/" or "C:\\a\\b\\") as the user's shell writes it, without
// the closing separator.
std::string FolderShown(const std::string& folder_text);
// "05:07" or "1:02:03".
std::string DurationText(uint32_t ms);

}  // namespace tandor::cli
