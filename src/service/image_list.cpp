#include "service/image_list.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "device/streaming_commands.h"
#include "platform/text_format.h"
#include "service/download_service.h"
#include "service/image_file.h"
#include "service/image_transfer.h"
#include "service/package_check.h"
#include "service/programmer_entry.h"

namespace tandor {
namespace {

constexpr int32_t kProgressSecurityMode = 19;
constexpr int32_t kProgressPartitionTable = 20;
constexpr int32_t kProgressMainImages = 21;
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
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

void PauseBeforeImage(CDownloadService& service, const std::string& short_name) {
  if (EqualIgnoringCase(short_name, kPausedImage)) service.clock().Pause(kPausedImageDelayMs);
}

}  // namespace

bool SecurityModeStep(CDownloadService& service, int channel, int32_t percent) {
  service.HintKey(channel, "ID_HINT_SENDSECURITYCODE");
  service.ReportProgress(channel, percent);
  if (StreamingSecurityMode(service.packet(channel), service.config().ITEM_trustmode) == 1) {
    return true;
  }
  service.ErrorKey(channel, "ID_ERROR_SENDSECURITYCODE");
  service.SetLastErrorCode(service_error::kImages);
  return false;
}

bool PartitionStep(CDownloadService& service, int channel, int32_t percent) {
  service.HintKey(channel, "ID_HINT_DOWNPARTITION");
  service.ReportProgress(channel, percent);
  if (SendPartitionTable(service, channel, service.config().ITEM_PartitionDL != 0)) return true;
  service.ErrorKey(channel, "ID_ERROR_DOWNPARTITION");
  service.SetLastErrorCode(service_error::kImages);
  return false;
}

bool SendPartitionTable(CDownloadService& service, int channel, bool override_table) {
  const std::string path = service.config().ITEM_VERSIONFILE_PATH + "\\" + kPartitionTableFile;
  if (!PackageFileIntact(service, channel, path)) return false;
  ImageFile file;
  if (!file.Open(path) || file.size() == 0) return false;
  if (file.size() > kPartitionTableMaxBytes) {
    service.ReportLog(channel, Format("%s: %llu bytes, more than the %zu bytes a partition table "
                                      "may hold",
                                      path.c_str(), static_cast<unsigned long long>(file.size()),
                                      kPartitionTableMaxBytes));
    return false;
  }
  std::array<uint8_t, kPartitionTableMaxBytes> table{};
  const auto content = std::span(table).first(static_cast<size_t>(file.size()));
  if (!file.Read(content)) return false;
  file.Close();
  return StreamingPartitionTable(service.packet(channel), override_table, content) == 1;
}

bool WriteMainImageList(CDownloadService& service, int channel) {
  DownloadServiceConfig& settings = service.config();
  ImageProgress progress;
  progress.total_weight = settings.total_weight;
  progress.base_percent = kProgressMainImages;
  progress.ceiling_percent = kProgressMainImagesCeiling;
  for (const ImageEntry& listed : settings.ITEM_DOWNLOAD_FILElIST) {
    const ImageEntry entry = listed;
    const std::string short_name = ShortName(entry.file_path);
    PauseBeforeImage(service, short_name);
    const std::string hint_text = service.Text("ID_HINT_DOWNSDPFILE");
    service.ReportHint(channel, Format("%s%s...", hint_text.c_str(), short_name.c_str()));
    service.ReportLog(channel,
                      Format("%s%s(%d)", hint_text.c_str(), short_name.c_str(), entry.dlType));
    if (WriteImage(service, entry, channel, progress) != 1) {
      service.ReportLog(
          channel, Format("%s download is fail %s...", service.Text("ID_ERROR_DOWNSDPFILE").c_str(),
                          short_name.c_str()));
      service.SetLastErrorCode(service_error::kImages);
      return false;
    }
  }
  return true;
}

bool DownloadImageList(CDownloadService& service, const PortRecord& record) {
  const int channel = record.channel;
  DownloadServiceConfig& settings = service.config();
  ImageProgress progress;
  progress.total_weight = settings.total_weight;
  progress.base_percent = kProgressRepairImages;
  progress.ceiling_percent = kProgressRepairImages + kImagePoints;
  for (const ImageEntry& listed : settings.ITEM_DOWNLOAD_URGFLIELIST) {
    const ImageEntry entry = listed;
    const std::string short_name = ShortName(entry.file_path);
    PauseBeforeImage(service, short_name);
    service.ReportHint(
        channel, Format("%s%s", service.Text("ID_HINT_DOWNSDPFILE").c_str(), short_name.c_str()));
    // The counter of the repair list lives in the configuration: a second repair while the
    // program runs goes on from where the first one ended.
    progress.done_weight = settings.repair_done_weight;
    const int written = WriteImage(service, entry, channel, progress);
    settings.repair_done_weight = progress.done_weight;
    if (written != 1) {
      service.ReportLog(channel, Format("%s:%s", short_name.c_str(),
                                        service.Text("ID_ERROR_DOWNSDPFILE").c_str()));
      return false;
    }
  }
  return true;
}

bool DownloadBody(CDownloadService& service, PortRecord& record) {
  const int channel = record.channel;
  return EnterProgrammer(service, record) == 1 &&
         SecurityModeStep(service, channel, kProgressSecurityMode) &&
         PartitionStep(service, channel, kProgressPartitionTable) &&
         WriteMainImageList(service, channel);
}

}  // namespace tandor
