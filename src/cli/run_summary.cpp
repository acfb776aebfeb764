/*
 * Turns the service's stream of reports into the state of a run and into the texts of its summary.
 * The kPhases table ties each step to its hint key, its JSON name and its display text, and
 * PhaseOfKey, PhaseName and PhaseText all read it. RunSummary::Take routes each report by kind,
 * TakeImage keeps the image counters and times, and Transfer with BytesDone derives the live byte
 * count, rate and time left from the last image report and the percent. Lines and the free helpers
 * ByteText, FolderShown and DurationText format the summary at the end.
 */
#include "cli/run_summary.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "cli/cli_texts.h"
#include "config/path_text.h"
#include "platform/clock.h"
#include "platform/text_format.h"

namespace tandor::cli {

namespace {

struct PhaseRow {
  Phase phase;
  std::string_view key;  // the hint's message key; empty: started otherwise
  std::string_view name;
  CliText text;
};

// kImages has an empty key, so no hint can start it; TakeImage enters it on the first image
// report.
constexpr PhaseRow kPhases[] = {
    {Phase::kStart, "ID_HINT_START", "start", CliText::kPhaseStart},
    {Phase::kBackup, "ID_HINT_BACKUPNV", "backup", CliText::kPhaseBackup},
    {Phase::kDownloadMode, "ID_HINT_SWITCHQUALDOWNMODE", "download_mode",
     CliText::kPhaseDownloadMode},
    {Phase::kProgrammerLoad, "ID_HINT_DOWNLOADARMPRG", "programmer_load",
     CliText::kPhaseProgrammerLoad},
    {Phase::kProgrammerStart, "ID_HINT_JUMPTOARMPRG", "programmer_start",
     CliText::kPhaseProgrammerStart},
    {Phase::kSecurityMode, "ID_HINT_SENDSECURITYCODE", "security_mode",
     CliText::kPhaseSecurityMode},
    {Phase::kPartitionTable, "ID_HINT_DOWNPARTITION", "partition_table",
     CliText::kPhasePartitionTable},
    {Phase::kImages, "", "images", CliText::kPhaseImages},
    {Phase::kReset, "ID_HINT_RESETSDP", "reset", CliText::kPhaseReset},
    {Phase::kRestore, "ID_HINT_RESTORENV", "restore", CliText::kPhaseRestore},
};

const PhaseRow* RowOf(Phase phase) {
  for (const PhaseRow& row : kPhases) {
    if (row.phase == phase) return &row;
  }
  return nullptr;
}

std::string Count(int64_t value) {
  return std::to_string(value);
}

}  // namespace

Phase PhaseOfKey(std::string_view key) {
  // Without this guard an empty key would match the kImages row and a hint without a key would
  // start the images.
  if (key.empty()) return Phase::kNone;
  for (const PhaseRow& row : kPhases) {
    if (row.key == key) return row.phase;
  }
  return Phase::kNone;
}

std::string_view PhaseName(Phase phase) {
  const PhaseRow* row = RowOf(phase);
  // kNone and any step without a row are named "none".
  return row != nullptr ? row->name : "none";
}

std::string_view PhaseText(Phase phase, uint8_t language) {
  const PhaseRow* row = RowOf(phase);
  return row != nullptr ? Text(row->text, language) : std::string_view();
}

bool RunSummary::Take(const ReportRecord& report, uint32_t now_ms) {
  switch (report.kind) {
    case ReportKind::kProgress:
      // As the dialog: a value out of range or equal to the last one changes nothing.
      if (report.value < 0 || report.value > 100 || report.value == percent_) return false;
      percent_ = report.value;
      return true;
    case ReportKind::kHint: {
      const Phase phase = PhaseOfKey(report.key);
      // An unknown key or a hint that repeats the current step is no change.
      if (phase == Phase::kNone || phase == phase_) return false;
      phase_ = phase;
      return true;
    }
    case ReportKind::kImage:
      return report.image && TakeImage(*report.image, now_ms);
    case ReportKind::kData:
      if (!report.data) return false;
      // Data reports are kept only for the summary and return false, since they change neither
      // step, image nor percent; saved_ holds whichever of kSaved or kLoaded came last.
      if (report.data->step == DataStep::kRestored) {
        restored_ = report.data;
      } else {
        saved_ = report.data;
      }
      return false;
    default:
      return false;
  }
}

bool RunSummary::TakeImage(const ImageReport& image, uint32_t now_ms) {
  // Only the first image report starts the clock; the later ones keep it, so images_ms_ spans from
  // the first image's start.
  if (!images_started_ms_) images_started_ms_ = now_ms;
  phase_ = Phase::kImages;
  image_count_ = image.count;
  image_ = image;
  // A written report adds the image to the counters and moves the images' time up to now; any
  // other report marks the image's start, whose percent BytesDone measures from.
  if (image.written) {
    ++images_written_;
    bytes_written_ += image.bytes;
    images_ms_ = ElapsedMs(*images_started_ms_, now_ms);
  } else {
    image_start_percent_ = percent_;
  }
  return true;
}

int64_t RunSummary::BytesDone() const {
  if (!image_) return 0;
  if (image_->written) return image_->bytes_before + image_->bytes;
  // The bar moves by whole points as the image's pieces go out; its share of the image is an
  // estimate, never more than the image.
  const auto estimate = static_cast<int64_t>((percent_ - image_start_percent_) * bytes_per_point_);
  return image_->bytes_before + std::clamp<int64_t>(estimate, 0, image_->bytes);
}

std::optional<TransferView> RunSummary::Transfer(uint32_t now_ms) const {
  if (phase_ != Phase::kImages || !image_) return std::nullopt;
  TransferView view;
  // Once the last image is written there is no image left to name, so the name stays empty.
  const bool last_written = image_->written && image_->index + 1 >= image_->count;
  if (!last_written) view.image = image_->name;
  view.image_number = image_->index + 1;
  view.image_count = image_->count;
  view.bytes_done = BytesDone();
  view.bytes_total = image_->list_bytes;
  // images_started_ms_ is set whenever image_ is, because TakeImage sets both.
  const uint32_t ms = ElapsedMs(*images_started_ms_, now_ms);
  // Example: 5e6 bytes in 10000 ms gives 500000 B/s; of a total of 2e7, 1.5e7 bytes are left,
  // which is 30 s. Otherwise the rate stays 0 and the time left stays empty.
  if (ms > 0 && view.bytes_done > 0) {
    view.bytes_per_second = static_cast<double>(view.bytes_done) * 1000.0 / ms;
    const double left = static_cast<double>(view.bytes_total - view.bytes_done);
    view.seconds_left = static_cast<uint32_t>(std::ceil(left / view.bytes_per_second));
  }
  return view;
}

std::vector<std::string> RunSummary::Lines(uint8_t language, const std::string& old_version,
                                           const std::string& new_version,
                                           uint32_t total_ms) const {
  std::vector<std::string> lines;
  const std::string unknown(Text(CliText::kSummaryUnknownVersion, language));
  // The firmware line appears when at least one version is known, and the other is shown as
  // unknown.
  if (!old_version.empty() || !new_version.empty()) {
    lines.push_back(Text(CliText::kSummaryFirmware, language,
                         {old_version.empty() ? unknown : old_version,
                          new_version.empty() ? unknown : new_version}));
  }
  // The images line appears only once an image has been reported.
  if (image_count_ > 0) {
    lines.push_back(Text(CliText::kSummaryImages, language,
                         {Count(images_written_), Count(image_count_), ByteText(bytes_written_),
                          DurationText(images_ms_)}));
  }
  if (saved_) {
    const CliText text =
        saved_->step == DataStep::kSaved ? CliText::kSummarySaved : CliText::kSummaryLoaded;
    // The folder last: a path is easier to take from the end of a line.
    lines.push_back(Text(text, language,
                         {Count(saved_->nv_items), Count(saved_->efs_files),
                          Count(saved_->cal_files), FolderShown(saved_->folder)}));
  }
  if (restored_) {
    std::string line = Text(CliText::kSummaryRestored, language,
                            {Count(restored_->nv_items), Count(restored_->nv_verified),
                             Count(restored_->nv_left), Count(restored_->efs_files)});
    line += ", ";
    // The calibration part is either the device's own restore or the count of calibration files
    // written back.
    line += restored_->cal_restored_by_device
                ? std::string(Text(CliText::kSummaryCalByDevice, language))
                : Text(CliText::kSummaryRestoredCal, language, {Count(restored_->cal_files)});
    lines.push_back(line);
  }
  // The total time line is always the last.
  lines.push_back(Text(CliText::kSummaryTime, language, {DurationText(total_ms)}));
  return lines;
}

std::string ByteText(int64_t bytes) {
  // Decimal units: 1500000 gives "1.5 MB" and 1500 gives "1.5 KB".
  if (bytes >= 1000 * 1000) return Format("%.1f MB", static_cast<double>(bytes) / 1e6);
  if (bytes >= 1000) return Format("%.1f KB", static_cast<double>(bytes) / 1e3);
  return Format("%lld B", static_cast<long long>(bytes));
}

std::string FolderShown(const std::string& folder_text) {
  std::filesystem::path path = PathFromText(folder_text).lexically_normal();
  // "/a/b/" has no filename after normalising and becomes "/a/b"; a root such as "/" is kept as it
  // is.
  if (!path.has_filename() && path.has_parent_path() && path != path.root_path()) {
    path = path.parent_path();
  }
  return path.string();
}

std::string DurationText(uint32_t ms) {
  const uint32_t seconds = ms / 1000;
  if (seconds >= 3600) {
    // Example: 3723000 ms is 3723 s, shown as "1:02:03"; 307000 ms is shown as "05:07". Minutes
    // never reach 60 in the short form.
    return Format("%u:%02u:%02u", seconds / 3600, seconds / 60 % 60, seconds % 60);
  }
  return Format("%02u:%02u", seconds / 60, seconds % 60);
}

}  // namespace tandor::cli
