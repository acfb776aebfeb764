#include "device/dmss_commands.h"

#include <algorithm>
#include <array>

#include "device/raw_exchange.h"
#include "platform/byte_order.h"
#include "platform/text_format.h"

namespace tandor {
namespace {

using namespace dmss;

constexpr std::string_view kNopFailed = "Cannot Do No Operation, Since %s";
constexpr std::string_view kWriteBlockFailed = "Write a Block of Data to Memory Failed, Since %s";
constexpr std::string_view kGoFailed = "Cannot begin execution at an address, Since %s";

// Attempts (sends in all) and reply timeouts of each command.
constexpr int kNopAttempts = 1;
constexpr uint32_t kNopTimeoutMs = 2000;
constexpr int kParameterAttempts = 3;
constexpr uint32_t kParameterTimeoutMs = 2000;
constexpr int kWriteBlockAttempts = 1;
constexpr uint32_t kWriteBlockTimeoutMs = 15000;
constexpr int kGoAttempts = 1;
constexpr uint32_t kGoTimeoutMs = 2000;
constexpr uint32_t kGoExtendedTimeoutMs = 10000;

// The longest data a write block may carry: its header and data are one request body.
constexpr size_t kMaxWriteBlockData = CPacket::kMaxRequestBody - kWriteHeaderSize;

// Sahara packets are 32-bit little-endian words, written without framing.
constexpr uint32_t kSaharaHelloResponse = 0x02;
constexpr uint32_t kSaharaDone = 0x05;
constexpr uint32_t kSaharaDoneResponse = 0x06;
constexpr uint32_t kSaharaHelloResponseLength = 48;
constexpr uint32_t kSaharaDoneLength = 8;
constexpr uint32_t kSaharaDoneResponseLength = 12;
constexpr uint32_t kSaharaVersion = 2;
constexpr uint32_t kSaharaVersionSupported = 1;

int Go(CPacket& packet, uint8_t code, uint16_t segment, uint32_t timeout_ms) {
  StartCommand(packet, PacketMode::kDmss, {code});
  StoreLe16(packet.CommandRecord(), kSegmentOffset, segment);
  StoreLe16(packet.CommandRecord(), kGoOffsetOffset, 0);
  if (packet.Transact(kGoAttempts, timeout_ms) == 1) return 1;
  return FailWith(packet, kGoFailed);
}

template <size_t N>
int SendSaharaWords(CPacket& packet, const std::array<uint32_t, N>& words) {
  std::array<uint8_t, N * 4> bytes{};
  for (size_t i = 0; i < N; ++i)
    StoreLe32(bytes, 4 * i, words[i]);
  packet.ClearRequest();
  if (!packet.SetRawRequest(bytes)) return 0;
  return packet.PurgeAndSend();
}

}  // namespace

int DmssNop(CPacket& packet) {
  StartCommand(packet, PacketMode::kDmss, {kNop});
  if (packet.Transact(kNopAttempts, kNopTimeoutMs) != 1) return FailWith(packet, kNopFailed);
  const uint8_t reply = packet.ResponseRecord()[0];
  if (reply == kAck) return 1;
  return RefuseWith(packet, kNopFailed, Format("the reply 0x%02X is no acknowledgement", reply));
}

int DmssGetParameters(CPacket& packet, DmssParameterRecord record) {
  StartCommand(packet, PacketMode::kDmss, {kParameterRequest});
  const int exchanged = packet.Transact(kParameterAttempts, kParameterTimeoutMs);
  if (exchanged == 1 && packet.ResponseRecord()[0] == kParameters) {
    const auto stored = packet.ResponseRecord().subspan(kParameterRecordOffset, record.size());
    std::copy(stored.begin(), stored.end(), record.begin());
    return 1;
  }
  // Another reply (an ACK, say) carries no parameters: the record must not pass for them.
  if (exchanged == 1) packet.SetLastError(kTextReplyFailed);
  std::fill(record.begin(), record.end(), 0);
  return FailWith(packet, "Cannot Get flash Information, Since %s");
}

int DmssWriteBlock(CPacket& packet, std::span<const uint8_t> data, uint32_t address,
                   uint16_t length) {
  if (length > data.size() || length > kMaxWriteBlockData) {
    packet.SetLastError(kTextRequestTooLong);
    return FailWith(packet, kWriteBlockFailed);
  }
  StartCommand(packet, PacketMode::kDmss, {kWriteBlock});
  const auto record = packet.CommandRecord();
  StoreLe32(record, kAddressOffset, address);
  StoreLe16(record, kLengthOffset, length);
  std::copy_n(data.begin(), length, record.begin() + kDataOffset);
  if (packet.Transact(kWriteBlockAttempts, kWriteBlockTimeoutMs) == 1) return 1;
  return FailWith(packet, kWriteBlockFailed);
}

int DmssGo(CPacket& packet, uint16_t segment) {
  return Go(packet, kGo, segment, kGoTimeoutMs);
}

int DmssGoExtended(CPacket& packet, uint16_t segment) {
  return Go(packet, kGoExtended, segment, kGoExtendedTimeoutMs);
}

int SaharaSendHelloResponse(CPacket& packet) {
  // Command, length, version, version supported, status 0, mode 0, six reserved words.
  const std::array<uint32_t, 12> words = {kSaharaHelloResponse, kSaharaHelloResponseLength,
                                          kSaharaVersion, kSaharaVersionSupported};
  return SendSaharaWords(packet, words);
}

int SaharaSendDone(CPacket& packet) {
  const std::array<uint32_t, 2> words = {kSaharaDone, kSaharaDoneLength};
  if (SendSaharaWords(packet, words) != 1) return 0;
  if (packet.ReadRawWithTimeout() != 1) return 0;
  const auto reply = packet.Response();
  if (reply.size() >= 8 && LoadLe32(reply, 0) == kSaharaDoneResponse &&
      LoadLe32(reply, 4) == kSaharaDoneResponseLength) {
    return 1;
  }
  return RefuseWith(packet, {}, "the reply is no Sahara done response");
}

}  // namespace tandor
