/*
 * Runs the image part of a download. DownloadBody enters the programmer, then sends the security
 * mode, then the partition table, then each main image in list order, stopping at the first step
 * that fails. Each step shows its hint and progress percent before it runs, and on failure shows
 * its error key and sets the images error code. DownloadImageList writes a repair list instead and
 * keeps its progress counter in the channel state between calls. Every image is reported before
 * and after its write, and one short name gets a pause before its write.
 */
#include "service/image_list.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "device/streaming_commands.h"
#include "platform/text_format.h"
#include "service/channel_context.h"
#include "service/image_file.h"
#include "service/image_transfer.h"
#include "service/package_check.h"
#include "service/programmer_entry.h"
#include "service/service_error.h"

namespace tandor {
namespace {

constexpr int32_t kProgressSecurityMode = 19;
constexpr int32_t kProgressPartitionTable = 20;
constexpr int32_t kProgressMainImages = 21;
// The repair list starts at 3 and ends kImagePoints later.
constexpr int32_t kProgressRepairImages = 3;
// The main images end where the reset after them reports.
constexpr int32_t kProgressMainImagesCeiling = 90;

constexpr char kPartitionTableFile[] = "partition.mbn";
// The partition table goes out as one request payload.
constexpr size_t kPartitionTableMaxBytes = CPacket::kPayloadAreaSize;

// An image of this short name (in any letter case) is preceded by a pause of its own.
constexpr std::string_view kPausedImage = "nandprgcombined";
constexpr uint32_t kPausedImageDelayMs = 2000;

// "rpm" for "...\rpm.mbn": the file name without its folder and without its last extension.
std::string ShortName(const std::string& path_text) {
  std::string name = FileNameOf(path_text);
  const size_t dot = name.rfind('.');
  // The dot is searched after the folder is cut off, so "a.b.mbn" gives "a.b"; a name with no dot
  // is kept whole.
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  // Names of different lengths never match; the cast to unsigned char keeps tolower defined for
  // bytes above 127.
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

void PauseBeforeImage(const ChannelContext& context, const std::string& short_name) {
  if (EqualIgnoringCase(short_name, kPausedImage)) context.clock().Pause(kPausedImageDelayMs);
}

// The weight of an image is its file's size (the low 32 bits).
int64_t SizeOf(const ImageEntry& entry) {
  // A weight of -1 counts as 4294967295 bytes.
  return static_cast<uint32_t>(entry.weight);
}

// The report of image `index` of `images`, written or starting.
ImageReport ImageReportOf(std::span<const ImageEntry> images, size_t index,
                          const std::string& short_name) {
  ImageReport report;
  report.name = short_name;
  report.index = static_cast<int32_t>(index);
  report.count = static_cast<int32_t>(images.size());
  report.bytes = SizeOf(images[index]);
  // For sizes 10, 20, 30 and index 1: bytes 20, bytes_before 10, list_bytes 60.
  for (size_t i = 0; i < images.size(); ++i) {
    if (i < index) report.bytes_before += SizeOf(images[i]);
    report.list_bytes += SizeOf(images[i]);
  }
  return report;
}

// Writes `entry`, the copy of image `index` of `images`, between the reports of its start and of
// its end.
bool WriteReportedImage(const ChannelContext& context, std::span<const ImageEntry> images,
                        size_t index, const ImageEntry& entry, const std::string& short_name,
                        ImageProgress& progress) {
  ImageReport report = ImageReportOf(images, index, short_name);
  // The same report goes out twice: first with written unset as the start, then with it set once
  // the image is written.
  context.ReportImage(report);
  if (!WriteImage(context, entry, progress)) return false;
  report.written = true;
  context.ReportImage(report);
  return true;
}

}  // namespace

bool SecurityModeStep(const ChannelContext& context, int32_t percent) {
  context.HintKey("ID_HINT_SENDSECURITYCODE");
  context.Progress(percent);
  if (StreamingSecurityMode(context.packet(), context.config().ITEM_trustmode) == 1) {
    return true;
  }
  context.ErrorKey("ID_ERROR_SENDSECURITYCODE");
  context.SetLastErrorCode(service_error::kImages);
  return false;
}

bool PartitionStep(const ChannelContext& context, int32_t percent) {
  context.HintKey("ID_HINT_DOWNPARTITION");
  context.Progress(percent);
  if (SendPartitionTable(context, context.config().ITEM_PartitionDL != 0)) return true;
  context.ErrorKey("ID_ERROR_DOWNPARTITION");
  context.SetLastErrorCode(service_error::kImages);
  return false;
}

bool SendPartitionTable(const ChannelContext& context, bool override_table) {
  const std::string path = context.config().ITEM_VERSIONFILE_PATH + "\\" + kPartitionTableFile;
  // The package check comes before the file is read, and an empty table file is refused.
  if (!PackageFileIntact(context, path)) return false;
  ImageFile file;
  if (!file.Open(path) || file.size() == 0) return false;
  // The oversize check runs before the fixed-size array is filled, so an oversized file is logged
  // and never read.
  if (file.size() > kPartitionTableMaxBytes) {
    context.Log(Format(
        "%s: %llu bytes, more than the %zu bytes a partition table "
        "may hold",
        path.c_str(), static_cast<unsigned long long>(file.size()), kPartitionTableMaxBytes));
    return false;
  }
  std::array<uint8_t, kPartitionTableMaxBytes> table{};
  // Only the file's own bytes are sent; the rest of the zeroed array stays out of the request.
  const auto content = std::span(table).first(static_cast<size_t>(file.size()));
  if (!file.Read(content)) return false;
  file.Close();
  return StreamingPartitionTable(context.packet(), override_table, content) == 1;
}

bool WriteMainImageList(const ChannelContext& context, std::span<const ImageEntry> images) {
  ImageProgress progress;
  progress.total_weight = context.config().total_weight;
  progress.base_percent = kProgressMainImages;
  progress.ceiling_percent = kProgressMainImagesCeiling;
  for (size_t index = 0; index < images.size(); ++index) {
    const ImageEntry entry = images[index];
    const std::string short_name = ShortName(entry.file_path);
    PauseBeforeImage(context, short_name);
    const std::string hint_text = context.Text("ID_HINT_DOWNSDPFILE");
    context.Hint(Format("%s%s...", hint_text.c_str(), short_name.c_str()));
    // The log line carries the entry's dlType as well, which the hint leaves out.
    context.Log(Format("%s%s(%d)", hint_text.c_str(), short_name.c_str(), entry.dlType));
    // The first failed image ends the list; the images after it are not written.
    if (!WriteReportedImage(context, images, index, entry, short_name, progress)) {
      context.Log(Format("%s download is fail %s...", context.Text("ID_ERROR_DOWNSDPFILE").c_str(),
                         short_name.c_str()));
      context.SetLastErrorCode(service_error::kImages);
      return false;
    }
  }
  return true;
}

bool DownloadImageList(const ChannelContext& context, std::span<const ImageEntry> images) {
  ImageProgress progress;
  progress.total_weight = context.config().total_weight;
  progress.base_percent = kProgressRepairImages;
  progress.ceiling_percent = kProgressRepairImages + kImagePoints;
  for (size_t index = 0; index < images.size(); ++index) {
    const ImageEntry entry = images[index];
    const std::string short_name = ShortName(entry.file_path);
    PauseBeforeImage(context, short_name);
    context.Hint(Format("%s%s", context.Text("ID_HINT_DOWNSDPFILE").c_str(), short_name.c_str()));
    // The counter of the repair list lives with the channel: a second repair while the program
    // runs goes on from where the first one ended.
    progress.done_weight = context.state().repair_done_weight;
    const bool written = WriteReportedImage(context, images, index, entry, short_name, progress);
    // Stored even when the write failed, so the next repair continues from the progress reached.
    context.state().repair_done_weight = progress.done_weight;
    if (!written) {
      context.Log(
          Format("%s:%s", short_name.c_str(), context.Text("ID_ERROR_DOWNSDPFILE").c_str()));
      return false;
    }
  }
  return true;
}

bool DownloadBody(const ChannelContext& context, PortRecord& record,
                  std::span<const ImageEntry> images) {
  // The steps run in order and && stops at the first false, so no image is written before the
  // security mode and partition table are accepted.
  return EnterProgrammer(context, record) && SecurityModeStep(context, kProgressSecurityMode) &&
         PartitionStep(context, kProgressPartitionTable) && WriteMainImageList(context, images);
}

}  // namespace tandor
