#include "service/image_transfer.h"

#include <array>
#include <vector>

#include "device/streaming_commands.h"
#include "platform/code_page.h"
#include "platform/text_format.h"
#include "service/download_service.h"
#include "service/framed_transfer.h"
#include "service/image_file.h"
#include "service/package_check.h"
#include "service/raw_transfer.h"

namespace tandor {
namespace {

static_assert(kHeaderImageMaxBytes <= CPacket::kPayloadAreaSize);

// The whole header image as the payload. A file larger than the payload is refused before
// anything is sent.
bool OpenHeaderImage(CDownloadService& service, const ImageEntry& entry, int channel, int& opened) {
  ImageFile file;
  if (!file.Open(entry.file_path)) return false;
  if (file.size() > kHeaderImageMaxBytes) {
    service.ReportHint(channel,
                       Format("%s: %llu bytes, more than the %zu bytes a header image "
                              "may hold",
                              entry.file_path.c_str(), static_cast<unsigned long long>(file.size()),
                              kHeaderImageMaxBytes));
    return false;
  }
  std::array<uint8_t, kHeaderImageMaxBytes> payload{};
  const auto content = std::span(payload).first(static_cast<size_t>(file.size()));
  if (!file.Read(content)) return false;
  opened = StreamingOpenMultiImage(service.packet(channel), entry.OpenCode, content);
  return true;
}

}  // namespace

bool OpenImageOnDevice(CDownloadService& service, const ImageEntry& entry, int channel) {
  CPacket& packet = service.packet(channel);
  int opened = 0;
  if (entry.bHdFile == 1) {
    if (!OpenHeaderImage(service, entry, channel, opened)) return false;
  } else if (entry.OpenCode == 0) {
    return true;
  } else if (entry.bOpenMutilWithName != 0) {
    // The partition name in the device's single-byte text, with its terminating zero.
    const std::string name = Utf8ToAnsi(entry.PartitionName());
    std::vector<uint8_t> payload(name.begin(), name.end());
    payload.push_back(0);
    opened = StreamingOpenMultiImage(packet, entry.OpenCode, payload);
  } else {
    opened = StreamingOpenMultiImage(packet, entry.OpenCode, {});
  }
  if (opened == 1) return true;
  service.ReportHint(channel, service.Text("ID_ERROR_OPENMULTI"));
  return false;
}

int WriteImage(CDownloadService& service, const ImageEntry& entry, int channel,
               ImageProgress& progress) {
  if (!PackageFileIntact(service, channel, entry.file_path)) return 0;
  if (!OpenImageOnDevice(service, entry, channel)) return 0;
  if (entry.bHdFile == 1) return 1;
  switch (entry.dlType) {
    case transfer_method::kNormal:
      return WriteNormal(service, entry, channel, progress);
    case transfer_method::kStreamAsy:
      return WriteStreamAsy(service, entry, channel, progress);
    case transfer_method::kHighSpeedMdm:
      return WriteHighSpeedMdm(service, entry, channel, progress);
    case transfer_method::kChecksumDl:
      return WriteChecksumDl(service, entry, channel, progress);
    default:  // HIGHSPEED_QSC and unknown methods
      return 0;
  }
}

}  // namespace tandor
