/*
 * Each streaming command starts a command record in streaming mode with StartCommand and fills its
 * fields. It then sends the record through the packet, which builds the request and parses the
 * reply with the streaming codec. A command returns 1 on success. Otherwise the packet's last
 * error holds the reason, mostly put through FailWith with the command's message.
 */
#include "device/streaming_commands.h"

#include <algorithm>

#include "device/raw_exchange.h"
#include "platform/byte_order.h"

namespace tandor {
namespace {

using namespace streaming;

constexpr std::string_view kPartitionFailed = "Cannot download partition, Since %s";
constexpr std::string_view kWriteFailed = "Write a Block of Data to Memory Failed, Since %s";

// Attempts (sends in all) and reply timeouts of each command (the timed exchanges send once).
constexpr int kHelloAttempts = 1;
constexpr uint32_t kHelloTimeoutMs = 15000;
constexpr uint32_t kSecurityTimeoutMs = 15000;
constexpr int kTableAttempts = 3;
constexpr uint32_t kTableTimeoutMs = 20000;
constexpr int kOpenAttempts = 3;
constexpr uint32_t kOpenTimeoutMs = 20000;
constexpr uint32_t kStreamWriteTimeoutMs = 8000;
constexpr uint32_t kStreamWriteRetryPauseMs = 1000;
constexpr int kNopAttempts = 1;
constexpr uint32_t kNopTimeoutMs = 15000;
constexpr uint32_t kCloseTimeoutMs = 10000;
constexpr int kResetAttempts = 3;
constexpr uint32_t kResetTimeoutMs = 10000;

// The payload is stored before the send because the codec reads it from the packet while building
// the request. A table too large for the payload area returns 0 without sending.
int SendPartitionTable(CPacket& packet, std::span<const uint8_t> table) {
  StartCommand(packet, PacketMode::kStreaming, {kPartitionTable});
  if (!packet.SetPayload(table)) {
    packet.SetLastError(kTextRequestTooLong);
    return 0;
  }
  return packet.Transact(kTableAttempts, kTableTimeoutMs);
}

}  // namespace

int StreamingHello(CPacket& packet, std::span<uint8_t> identifier, size_t& length) {
  return StreamingHelloWithin(packet, kHelloTimeoutMs, identifier, length);
}

int StreamingHelloWithin(CPacket& packet, uint32_t timeout_ms, std::span<uint8_t> identifier,
                         size_t& length) {
  // Both the stored identifier and `length` are reset first, so a failed exchange reports an empty
  // identifier.
  packet.SetHelloReply({});
  length = 0;
  StartCommand(packet, PacketMode::kStreaming, {kHello});
  if (packet.Transact(kHelloAttempts, timeout_ms) != 1) return 0;
  const auto reply = packet.HelloReply();
  // Example: a 20-byte identifier read into a 16-byte buffer copies 16 bytes and sets length to
  // 16.
  length = std::min(reply.size(), identifier.size());
  std::copy_n(reply.begin(), length, identifier.begin());
  return 1;
}

int StreamingSecurityMode(CPacket& packet, uint8_t mode) {
  StartCommand(packet, PacketMode::kStreaming, {kSecurityMode, mode});
  if (packet.TransactTimed(kSecurityTimeoutMs) == 1) return 1;
  return FailWith(packet, "Cannot go into security, Since %s");
}

int StreamingPartitionTable(CPacket& packet, bool override_table, std::span<const uint8_t> table) {
  // The codec writes this flag into the request's override byte. The parser sets it to true when
  // the device's table differs and to false when the table is accepted.
  packet.SetPartitionOverride(override_table);
  if (SendPartitionTable(packet, table) == 1) return 1;
  // The device's table differs: it is replaced only when asked with the override set. A first
  // series that failed for any other reason is a failure, not a table accepted.
  if (!packet.PartitionOverride()) return FailWith(packet, kPartitionFailed);
  if (SendPartitionTable(packet, table) == 1) return 1;
  return FailWith(packet, kPartitionFailed);
}

int StreamingOpenMultiImage(CPacket& packet, uint8_t image_type, std::span<const uint8_t> payload) {
  StartCommand(packet, PacketMode::kStreaming, {kOpenMultiImage, image_type});
  // SetPayload fails for a payload larger than the payload area. The send is then skipped, and the
  // size check below names the cause.
  if (packet.SetPayload(payload) && packet.Transact(kOpenAttempts, kOpenTimeoutMs) == 1) return 1;
  if (payload.size() > CPacket::kPayloadAreaSize) {
    packet.SetLastError(kTextRequestTooLong);
  }
  return FailWith(packet, "Cannot open multi-image, Since %s");
}

int StreamWrite(CPacket& packet, std::span<const uint8_t> data, uint32_t address) {
  // Checked before the loop because the record copy below writes data.size() bytes after offset 9.
  if (data.size() > CPacket::kMaxBlockBytes) {
    packet.SetLastError(kTextRequestTooLong);
    return FailWith(packet, kWriteFailed);
  }
  // Each attempt starts the command again and refills address, length and data. A failed attempt
  // wraps the last error with kWriteFailed and waits kStreamWriteRetryPauseMs. After
  // kStreamWriteAttempts failures it returns 0 with the last wrapped error.
  for (int attempt = 0; attempt < kStreamWriteAttempts; ++attempt) {
    StartCommand(packet, PacketMode::kStreaming, {kStreamWrite});
    const auto record = packet.CommandRecord();
    StoreLe32(record, kWriteAddressOffset, address);
    StoreLe32(record, kWriteLengthOffset, static_cast<uint32_t>(data.size()));
    std::copy(data.begin(), data.end(), record.begin() + kWriteDataOffset);
    if (packet.TransactTimed(kStreamWriteTimeoutMs) == 1) return 1;
    packet.WrapLastError(kWriteFailed);
    packet.clock().Pause(kStreamWriteRetryPauseMs);
  }
  return 0;
}

int StreamingNop(CPacket& packet) {
  StartCommand(packet, PacketMode::kStreaming, {kNop});
  return packet.Transact(kNopAttempts, kNopTimeoutMs);
}

int StreamingClose(CPacket& packet) {
  StartCommand(packet, PacketMode::kStreaming, {kClose});
  return packet.TransactTimed(kCloseTimeoutMs);
}

int StreamingReset(CPacket& packet) {
  StartCommand(packet, PacketMode::kStreaming, {kReset});
  return packet.Transact(kResetAttempts, kResetTimeoutMs);
}

}  // namespace tandor
