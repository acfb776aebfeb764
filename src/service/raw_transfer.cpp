#include "service/raw_transfer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "device/channel_command_table.h"
#include "platform/byte_order.h"
#include "platform/text_format.h"
#include "service/channel_context.h"
#include "service/image_file.h"
#include "service/transfer_checksums.h"

namespace tandor {
namespace {

constexpr uint8_t kHighSpeedStart = 0x1D;
constexpr uint8_t kHighSpeedReply = 0x1E;
constexpr uint8_t kChecksumStart = 0x28;
constexpr uint8_t kChecksumReply = 0x29;

constexpr size_t kCrcBytes = 2;
constexpr size_t kChecksumBytes = 4;
// Chunks go out in pieces of this size, and the device reports written data in steps of it.
constexpr uint32_t kPieceBytes = 0x20000;

constexpr uint32_t kHighSpeedReplySeconds = 60;
constexpr uint32_t kChecksumReplySeconds = 2;
// A block or chunk may mismatch once; the second mismatch of the same one ends the image.
constexpr int kMismatchLimit = 2;
constexpr uint32_t kShortWriteRetryMs = 100;

constexpr int kIdleAddressPollLimit = 100;
constexpr uint32_t kAddressPollMs = 10;
// Pieces or address steps per point when a share of the points is empty.
constexpr int64_t kStepsPerPointWithoutPoints = 200;

int64_t StepsPerPoint(uint64_t chunk_bytes, int32_t points) {
  if (points <= 0) return kStepsPerPointWithoutPoints;
  return static_cast<int64_t>(
      std::ceil(static_cast<double>(chunk_bytes) / kPieceBytes / static_cast<double>(points)));
}

// One write after a purge; the rest of a short write is tried once more after a pause.
bool SendRawData(CPacket& packet, std::span<const uint8_t> data) {
  packet.PortPurge(kPurgeAll);
  size_t written = packet.PortWrite(data);
  if (written == data.size()) return true;
  packet.clock().Pause(kShortWriteRetryMs);
  written += packet.PortWrite(data.subspan(written));
  return written == data.size();
}

// Polls the device's address reports until one reaches `last_address`. Each report of a 128 KiB
// boundary is a step of `steps` when given. false after 100 polls in a row without progress.
bool WaitForAddresses(CPacket& packet, int64_t last_address, ProgressSteps* steps) {
  int64_t latest = 0;
  int idle_polls = 0;
  while (latest < last_address) {
    packet.ReadBufferedFrame();
    const int64_t before = latest;
    for (const uint32_t address : packet.AckList()) {
      latest = address;
      if (steps != nullptr && address % kPieceBytes == 0) steps->Step();
    }
    // A device that keeps repeating an address it already reported is no nearer the end than a
    // silent one: without counting it the wait would never end.
    if (latest <= before) {
      if (++idle_polls >= kIdleAddressPollLimit) return false;
      packet.clock().Pause(kAddressPollMs);
      continue;
    }
    // More reports may already be queued behind these: poll again without pausing.
    idle_polls = 0;
  }
  return true;
}

class RawTransfer {
 public:
  RawTransfer(const ChannelContext& context, const ImageEntry& entry, ImageProgress& progress)
      : context_(context), entry_(entry), progress_(progress), packet_(context.packet()) {}

  // Sends the start request with the file's length; false (reported) when the length does not
  // fit the request or the request was not written whole.
  bool Start(ImageFile& file, uint8_t command) {
    if (file.size() > std::numeric_limits<uint32_t>::max()) {
      Hint(Format("%s: %llu bytes, too large for one transfer", entry_.file_path.c_str(),
                  static_cast<unsigned long long>(file.size())));
      return false;
    }
    if (packet_.SendStreamingNoWait(command, static_cast<uint32_t>(file.size())) == 1) return true;
    HintKey("ID_ERROR_HSDL");
    return false;
  }

  bool ReadFailed() {
    Hint(Format("%s: the file could not be read", entry_.file_path.c_str()));
    return false;
  }

  bool AddressesFailed() {
    Hint(Format("%s%d: %s", context_.Text("ID_HINT_THREAD").c_str(), context_.channel(),
                context_.Text("ID_ERROR_ADRESSRSP").c_str()));
    return false;
  }

  // After the `mismatches`th checksum mismatch of one block or chunk: true (reported as not
  // fatal) when it is sent again, false (reported) when the image ends.
  bool Mismatched(int mismatches) {
    if (mismatches >= kMismatchLimit) {
      HintKey("ID_ERROR_CAL3");
      return false;
    }
    HintKey("ID_ERROR_CAL2");
    Hint(Format("%s%s...", context_.Text("ID_HINT_DOWNSDPFILE").c_str(),
                FileNameOf(entry_.file_path).c_str()));
    return true;
  }

  // The streaming close after the data; false (reported) when it failed.
  bool Close() {
    if (RunChannelCommand(packet_, channel_command::kStreamingClose) == 1) return true;
    Hint("HSDLmainFunc ClosePacket Fail");
    return false;
  }

  void Hint(std::string_view text) { context_.Hint(text); }
  void HintKey(std::string_view key) { context_.HintKey(key); }
  void Progress(int32_t percent) { SendImageProgress(context_, progress_, percent); }

  const ChannelContext& context() { return context_; }
  CPacket& packet() { return packet_; }
  ImageProgress& progress() { return progress_; }
  const ImageEntry& entry() const { return entry_; }

 private:
  // A copy: the view may be handed in as a temporary.
  ChannelContext context_;
  const ImageEntry& entry_;
  ImageProgress& progress_;
  CPacket& packet_;
};

// --- HIGHSPEED_MDM

// Sends one chunk in pieces, each after a purge, and its CRC after the last piece in the same
// write. The CRC is taken as the pieces go out, so the chunk is read from the file only once.
bool SendChunk(RawTransfer& transfer, ImageFile& file, uint64_t offset, uint64_t length,
               std::span<uint8_t> buffer, ProgressSteps& steps) {
  if (!file.Seek(offset)) return transfer.ReadFailed();
  ChunkCrc crc;
  for (uint64_t done = 0; done < length;) {
    const size_t piece = static_cast<size_t>(std::min<uint64_t>(kPieceBytes, length - done));
    const auto data = buffer.first(piece);
    if (!file.Read(data)) return transfer.ReadFailed();
    crc.Add(data);
    done += piece;
    size_t to_send = piece;
    if (done == length) {
      StoreLe16(buffer, piece, crc.Value());
      to_send += kCrcBytes;
    }
    if (!SendRawData(transfer.packet(), buffer.first(to_send))) {
      transfer.HintKey("ID_ERROR_HSSENDDATA");
      return false;
    }
    steps.Step();
  }
  return true;
}

// Handshake, the piece (sent by `send`, which reports its own failure), and the device's verdict,
// of a reply of `reply_code` within `reply_seconds`: a mismatch sends the piece again, as
// Mismatched allows.
template <typename Send>
bool SendUntilMatched(RawTransfer& transfer, uint8_t reply_code, uint32_t reply_seconds,
                      Send&& send) {
  CPacket& packet = transfer.packet();
  for (int mismatches = 0;;) {
    if (packet.WaitForAckFrame(reply_code) != 1) {
      transfer.HintKey("ID_ERROR_HANDSHAKE");
      return false;
    }
    if (!send()) return false;
    ReplyCodeState state = ReplyCodeState::kNone;
    if (packet.WaitForReplyCode(reply_seconds, reply_code, state) != 1) {
      transfer.HintKey("ID_ERROR_NORESPONSE");
      return false;
    }
    if (state == ReplyCodeState::kFlagged) return true;
    if (!transfer.Mismatched(++mismatches)) return false;
  }
}

// The chunk and its CRC. A reply without the "matched" flag means the device holds a corrupt
// chunk: it is sent once more, like a mismatching checksum block.
bool SendCheckedChunk(RawTransfer& transfer, ImageFile& file, uint64_t offset, uint64_t length,
                      std::span<uint8_t> buffer, ProgressSteps& sending) {
  return SendUntilMatched(transfer, kHighSpeedReply, kHighSpeedReplySeconds, [&] {
    return SendChunk(transfer, file, offset, length, buffer, sending);
  });
}

bool WriteChunk(RawTransfer& transfer, ImageFile& file, const ImagePoints& points, uint64_t index,
                uint64_t chunks, std::span<uint8_t> buffer) {
  const uint64_t offset = index * kHighSpeedChunkBytes;
  const uint64_t length = std::min<uint64_t>(kHighSpeedChunkBytes, file.size() - offset);
  // The chunk's points: the first share (three tenths of its part of the span) moves while it is
  // sent, the rest while the device reports it written. A resent chunk moves on within the same
  // share, so that the progress never goes back.
  const auto span = static_cast<int64_t>(points.span());
  const auto n = static_cast<int64_t>(chunks);
  const auto first = static_cast<int32_t>(points.start + span * static_cast<int64_t>(index) / n);
  const auto last = static_cast<int32_t>(points.start + span * static_cast<int64_t>(index + 1) / n);
  const auto send_share = static_cast<int32_t>(span * 3 / (n * 10));
  ProgressSteps sending(transfer.context(), transfer.progress(), first, last,
                        StepsPerPoint(length, send_share));
  if (!SendCheckedChunk(transfer, file, offset, length, buffer, sending)) return false;

  ProgressSteps writing(transfer.context(), transfer.progress(), sending.current(), last,
                        StepsPerPoint(length, std::max(0, last - first - send_share)));
  const int64_t last_address = static_cast<int64_t>(offset + length) - 1;
  if (!WaitForAddresses(transfer.packet(), last_address,
                        length > kPieceBytes ? &writing : nullptr)) {
    return transfer.AddressesFailed();
  }
  return true;
}

// --- CHECKSUMDL

// Block and checksum; a mismatch sends the block again once.
bool SendCheckedBlock(RawTransfer& transfer, std::span<const uint8_t> block_and_sum) {
  return SendUntilMatched(transfer, kChecksumReply, kChecksumReplySeconds, [&] {
    if (SendRawData(transfer.packet(), block_and_sum)) return true;
    transfer.HintKey("ID_ERROR_HSSENDDATA");
    return false;
  });
}

}  // namespace

bool WriteHighSpeedMdm(const ChannelContext& context, const ImageEntry& entry,
                       ImageProgress& progress) {
  RawTransfer transfer(context, entry, progress);
  ImageFile file;
  if (!file.Open(entry.file_path)) {
    transfer.Hint("open file fail!");
    return false;
  }
  const uint64_t chunks = (file.size() + kHighSpeedChunkBytes - 1) / kHighSpeedChunkBytes;
  const ImagePoints points = MapImage(progress, entry.weight, kImagePoints, SpanRounding::kUp);
  if (!transfer.Start(file, kHighSpeedStart)) return false;
  std::vector<uint8_t> buffer(kPieceBytes + kCrcBytes);
  for (uint64_t index = 0; index < chunks; ++index) {
    if (!WriteChunk(transfer, file, points, index, chunks, buffer)) return false;
  }
  file.Close();
  if (!transfer.Close()) return false;
  transfer.Progress(points.end);
  return true;
}

bool WriteChecksumDl(const ChannelContext& context, const ImageEntry& entry,
                     ImageProgress& progress) {
  RawTransfer transfer(context, entry, progress);
  ImageFile file;
  if (!file.Open(entry.file_path)) return false;
  const uint64_t blocks = (file.size() + kChecksumBlockBytes - 1) / kChecksumBlockBytes;
  const ImagePoints points = MapImage(progress, entry.weight, kImagePoints, SpanRounding::kUp);
  if (!transfer.Start(file, kChecksumStart)) return false;
  std::vector<uint8_t> buffer(kChecksumBlockBytes + kChecksumBytes);
  for (uint64_t index = 0; index < blocks; ++index) {
    const uint64_t offset = index * kChecksumBlockBytes;
    const auto length =
        static_cast<size_t>(std::min<uint64_t>(kChecksumBlockBytes, file.size() - offset));
    const auto block = std::span(buffer).first(length);
    if (!file.Read(block)) {
      transfer.ReadFailed();
      return false;
    }
    StoreLe32(buffer, length, AdditiveChecksum32(block));
    if (!SendCheckedBlock(transfer, std::span(buffer).first(length + kChecksumBytes))) return false;
    transfer.Progress(points.start +
                      static_cast<int32_t>(points.span() * static_cast<int64_t>(index) /
                                           static_cast<int64_t>(blocks)));
    if (!WaitForAddresses(transfer.packet(), static_cast<int64_t>(offset + length) - 1, nullptr)) {
      transfer.AddressesFailed();
      return false;
    }
  }
  file.Close();
  // An image named partition.bin gets no close request.
  if (FileNameOf(entry.file_path).find("partition.bin") == std::string::npos && !transfer.Close()) {
    return false;
  }
  transfer.Progress(points.end);
  return true;
}

}  // namespace tandor
