#include "service/framed_transfer.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "device/channel_command_table.h"
#include "device/streaming_commands.h"
#include "service/channel_context.h"
#include "service/image_file.h"
#include "service/stream_ack_window.h"

namespace tandor {
namespace {

constexpr size_t kBlockBytes = CPacket::kMaxBlockBytes;

// After the last write: a few short waits for the answers still out.
constexpr int kFinalAnswerAttempts = 3;
constexpr uint32_t kFinalAnswerPauseMs = 150;
// Many missing blocks: the device is given a moment before they are sent again.
constexpr size_t kManyMissingBlocks = 65;
constexpr size_t kMissingPauseUpTo = 5999;
constexpr uint32_t kManyMissingPauseMs = 2000;

// Only what waits to be sent is purged before a write: the answers to the writes in flight are
// being received and must stay.
constexpr uint32_t kPurgeTransmit = kPurgeTxAbort | kPurgeTxClear;

constexpr std::string_view kTextTooManyMissing =
    "The Phone did not acknowledge more than 6000 blocks of the image";
constexpr std::string_view kTextNoAnswers =
    "The Phone did not acknowledge the written blocks within 15 s";
constexpr std::string_view kTextUnreadable = "The image file could not be read";
constexpr std::string_view kTextTooLarge = "The image file is too large for 32-bit addresses";

// Opens the image; false (with the reason in LastError for a file too large to address).
bool OpenImageFile(CPacket& packet, const ImageEntry& entry, ImageFile& file) {
  if (!file.Open(entry.file_path)) return false;
  if (file.size() <= uint64_t{UINT32_MAX} + 1) return true;
  packet.SetLastError(kTextTooLarge);
  return false;
}

// Blocks per progress point; an image without points of its own uses its weight.
int64_t BlocksPerPoint(int64_t blocks, const ImagePoints& points, int32_t weight) {
  return points.span() == 0 ? weight : blocks / points.span();
}

bool CloseImage(const ChannelContext& context, ImageProgress& progress, const ImagePoints& points) {
  if (RunChannelCommand(context.packet(), channel_command::kStreamingClose) != 1) {
    return false;
  }
  SendImageProgress(context, progress, points.end);
  return true;
}

// One poll of the device's answers, matched against the writes in flight.
bool CollectAnswers(CPacket& packet, StreamAckWindow& window) {
  RunChannelCommand(packet, channel_command::kReadRawChunk);
  if (window.Match(packet.AckList())) return true;
  packet.SetLastError(kTextTooManyMissing);
  return false;
}

// Hands every block of the file with its offset to `send`, front to back. false when a read
// failed (LastError says so) or `send` returned false.
template <typename Send>
bool ForEachBlock(CPacket& packet, ImageFile& file, Send send) {
  BlockReader blocks(file, kFileReadPieceBytes);
  while (blocks.offset() < file.size()) {
    const auto offset = static_cast<uint32_t>(blocks.offset());
    const std::span<const uint8_t> block = blocks.Next(kBlockBytes);
    if (block.empty()) {
      packet.SetLastError(kTextUnreadable);
      return false;
    }
    if (!send(block, offset)) return false;
  }
  return true;
}

// The write request of a block, written whole without waiting for its answer.
bool SendWithoutWaiting(CPacket& packet, std::span<const uint8_t> block, uint32_t offset) {
  const size_t frame_length = packet.BuildStreamWriteFrame(block, offset);
  packet.PortPurge(kPurgeTransmit);
  if (frame_length != 0 && packet.SendRequest() == frame_length) return true;
  packet.SetLastError(kTextCannotSend);
  return false;
}

// While the window is full, takes answers; false when they stop for too long after the write sent
// at `sent_at`, or when too many were skipped.
bool DrainWindow(CPacket& packet, StreamAckWindow& window, uint32_t sent_at) {
  Clock& clock = packet.clock();
  while (window.pending() >= kStreamAsyWindow) {
    if (!CollectAnswers(packet, window)) return false;
    if (ElapsedMs(sent_at, clock.TickCount()) >= kStreamAsyDrainLimitMs) {
      packet.SetLastError(kTextNoAnswers);
      return false;
    }
  }
  return true;
}

// One of the short waits for the answers still out: answers are taken as they arrive, until none
// is pending or the wait's time is over (or the port has nothing more to give).
bool CollectAnswersFor(CPacket& packet, StreamAckWindow& window, uint32_t wait_ms) {
  Clock& clock = packet.clock();
  const uint32_t start = clock.TickCount();
  for (;;) {
    const uint32_t elapsed = ElapsedMs(start, clock.TickCount());
    if (window.pending() == 0 || elapsed >= wait_ms) return true;
    if (packet.PortQueuedInput() == 0 && packet.PortWaitForInput(wait_ms - elapsed) == 0) {
      return true;
    }
    if (!CollectAnswers(packet, window)) return false;
    if (packet.Response().empty()) return true;  // counted, but nothing could be read
  }
}

// After the last write: a few short waits for the answers still out, then they count as missing.
// Each wait ends as soon as every answer is in, instead of sleeping its whole time first.
bool CollectLastAnswers(CPacket& packet, StreamAckWindow& window) {
  for (int pass = 0; pass < kFinalAnswerAttempts && window.pending() > 0; ++pass) {
    if (!CollectAnswersFor(packet, window, kFinalAnswerPauseMs)) return false;
  }
  if (window.GiveUpPending()) return true;
  packet.SetLastError(kTextTooManyMissing);
  return false;
}

bool ResendMissing(const ChannelContext& context, CPacket& packet, ImageFile& file,
                   std::span<const uint32_t> missing) {
  if (missing.size() >= kManyMissingBlocks && missing.size() <= kMissingPauseUpTo) {
    context.clock().Pause(kManyMissingPauseMs);
  }
  std::array<uint8_t, kBlockBytes> block{};
  for (const uint32_t offset : missing) {
    const auto data = std::span(block).first(
        static_cast<size_t>(std::min<uint64_t>(kBlockBytes, file.size() - offset)));
    if (!file.ReadAt(offset, data)) {
      packet.SetLastError(kTextUnreadable);
      return false;
    }
    if (StreamWrite(packet, data, offset) != 1) return false;
  }
  return true;
}

}  // namespace

bool WriteNormal(const ChannelContext& context, const ImageEntry& entry, ImageProgress& progress) {
  CPacket& packet = context.packet();
  ImageFile file;
  if (!OpenImageFile(packet, entry, file)) return false;
  const ImagePoints points = MapImage(progress, entry.weight, kImagePoints, SpanRounding::kDown);
  const auto full_blocks = static_cast<int64_t>(file.size() / kBlockBytes);
  ProgressSteps steps(context, progress, points.start, points.end,
                      BlocksPerPoint(full_blocks, points, entry.weight));
  const bool sent =
      ForEachBlock(packet, file, [&](std::span<const uint8_t> block, uint32_t offset) {
        if (StreamWrite(packet, block, offset) != 1) return false;
        steps.Step();
        return true;
      });
  if (!sent) return false;
  file.Close();
  return CloseImage(context, progress, points);
}

bool WriteStreamAsy(const ChannelContext& context, const ImageEntry& entry,
                    ImageProgress& progress) {
  CPacket& packet = context.packet();
  Clock& clock = context.clock();
  ImageFile file;
  if (!OpenImageFile(packet, entry, file)) return false;
  const ImagePoints points =
      MapImage(progress, entry.weight, kStreamAsyImagePoints, SpanRounding::kDown);
  const auto block_count = static_cast<int64_t>((file.size() + kBlockBytes - 1) / kBlockBytes);
  ProgressSteps steps(context, progress, points.start, points.end,
                      BlocksPerPoint(block_count, points, entry.weight));
  StreamAckWindow window;
  const bool sent =
      ForEachBlock(packet, file, [&](std::span<const uint8_t> block, uint32_t offset) {
        if (!SendWithoutWaiting(packet, block, offset)) return false;
        const uint32_t sent_at = clock.TickCount();
        window.Sent(offset);
        steps.Step();
        return DrainWindow(packet, window, sent_at);
      });
  if (!sent || !CollectLastAnswers(packet, window)) return false;
  if (!ResendMissing(context, packet, file, window.missing())) return false;
  file.Close();
  return CloseImage(context, progress, points);
}

}  // namespace tandor
