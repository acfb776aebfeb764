/*
 * Writes one image of a download list. WriteImage checks the package file, opens the image on the
 * device through OpenImageOnDevice, then hands the file to the transfer function chosen by the
 * entry's dlType, and that function advances the shared ImageProgress. A header image is finished
 * once it is opened, because its whole content travels as the open payload.
 */
#include "service/image_transfer.h"

#include <array>
#include <vector>

#include "device/streaming_commands.h"
#include "platform/code_page.h"
#include "platform/text_format.h"
#include "service/channel_context.h"
#include "service/framed_transfer.h"
#include "service/image_file.h"
#include "service/package_check.h"
#include "service/raw_transfer.h"

namespace tandor {
namespace {

// The header image goes out as one payload, so its largest size must fit the packet's payload
// area; this is checked when building.
static_assert(kHeaderImageMaxBytes <= CPacket::kPayloadAreaSize);

// The whole header image as the payload. A file larger than the payload is refused before
// anything is sent.
bool OpenHeaderImage(const ChannelContext& context, const ImageEntry& entry, int& opened) {
  ImageFile file;
  if (!file.Open(entry.file_path)) return false;
  if (file.size() > kHeaderImageMaxBytes) {
    context.Hint(
        Format("%s: %llu bytes, more than the %zu bytes a header image "
               "may hold",
               entry.file_path.c_str(), static_cast<unsigned long long>(file.size()),
               kHeaderImageMaxBytes));
    return false;
  }
  std::array<uint8_t, kHeaderImageMaxBytes> payload{};
  // Only the file's own bytes are sent, not the whole array: a 300-byte file gives a 300-byte
  // payload. The size check above keeps first() in range.
  const auto content = std::span(payload).first(static_cast<size_t>(file.size()));
  if (!file.Read(content)) return false;
  // This returns true whatever the device answered; the caller judges `opened`.
  opened = StreamingOpenMultiImage(context.packet(), entry.OpenCode, content);
  return true;
}

}  // namespace

bool OpenImageOnDevice(const ChannelContext& context, const ImageEntry& entry) {
  CPacket& packet = context.packet();
  int opened = 0;
  if (entry.bHdFile == 1) {
    if (!OpenHeaderImage(context, entry, opened)) return false;
  } else if (entry.OpenCode == 0) {
    // With nothing to open, no open-failure hint is sent. Header images are tested first, so they
    // are opened even with OpenCode 0.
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
  // Any answer but 1, including a failed header open, ends in the open-failure hint.
  if (opened == 1) return true;
  context.Hint(context.Text("ID_ERROR_OPENMULTI"));
  return false;
}

bool WriteImage(const ChannelContext& context, const ImageEntry& entry, ImageProgress& progress) {
  if (!PackageFileIntact(context, entry.file_path)) return false;
  if (!OpenImageOnDevice(context, entry)) return false;
  // The header image's bytes already went out as the open payload, so no transfer follows.
  if (entry.bHdFile == 1) return true;
  switch (entry.dlType) {
    case transfer_method::kNormal:
      return WriteNormal(context, entry, progress);
    case transfer_method::kStreamAsy:
      return WriteStreamAsy(context, entry, progress);
    case transfer_method::kHighSpeedMdm:
      return WriteHighSpeedMdm(context, entry, progress);
    case transfer_method::kChecksumDl:
      return WriteChecksumDl(context, entry, progress);
    default:  // HIGHSPEED_QSC and unknown methods
      return false;
  }
}

}  // namespace tandor
