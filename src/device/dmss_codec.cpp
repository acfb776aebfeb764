#include "device/dmss_codec.h"

#include <algorithm>
#include <array>

#include "device/reply_body.h"
#include "link/packet.h"
#include "platform/byte_order.h"
#include "platform/text_format.h"

namespace tandor {
namespace {

using namespace dmss;

constexpr std::array<std::string_view, 13> kNakTexts = {
    "",
    "invalid frame check sequence",
    "destination address is invalid",
    "operation length is invalid",
    "packet was too short for this cmd",
    "packet was too long for phone's buffer",
    "packet command code was unknown",
    "operation did not succeed",
    "intelligent ID code was wrong",
    "programming voltage out of spec",
    "readback verify did not match",
    "not permitted without unlock",
    "invalid security code",
};

constexpr std::string_view kUnknownName = "Unknown";

bool AppendBe16(CPacket& packet, uint16_t value) {
  const uint8_t bytes[] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  return packet.AppendRequest(bytes);
}

bool AppendBe32(CPacket& packet, uint32_t value) {
  return AppendBe16(packet, static_cast<uint16_t>(value >> 16)) &&
         AppendBe16(packet, static_cast<uint16_t>(value));
}

bool BuildWriteBlock(CPacket& packet) {
  const auto record = packet.CommandRecord();
  const uint16_t length = LoadLe16(record, kLengthOffset);
  // The data can never come from beyond the command record, whatever length it claims.
  const size_t data_bytes = std::min<size_t>(length, record.size() - kDataOffset);
  return packet.AppendRequestByte(kWriteBlock) &&
         AppendBe32(packet, LoadLe32(record, kAddressOffset)) && AppendBe16(packet, length) &&
         packet.AppendRequest(record.subspan(kDataOffset, data_bytes));
}

uint32_t FlashSizeBytes(uint8_t code) {
  constexpr uint32_t kKiB = 1024;
  switch (code) {
    case 1:
      return 512 * kKiB;
    case 2:
    case 3:
      return 1024 * kKiB;
    case 4:
      return 2048 * kKiB;
    case 5:
      return 4096 * kKiB;
    case 6:
      return 8192 * kKiB;
    default:
      return 0;
  }
}

// The parameter reply's fields in the order they come after the code: version, minimum version,
// maximum write size (4 bytes, kept as they come), model, flash size code, device type.
namespace parameter_reply {
constexpr size_t kVersion = 1;
constexpr size_t kMinimumVersion = 2;
constexpr size_t kMaxWriteSize = 3;
constexpr size_t kMaxWriteSizeBytes = 4;
constexpr size_t kModel = 7;
constexpr size_t kFlashSizeCode = 8;
constexpr size_t kDeviceType = 9;
}  // namespace parameter_reply

// Takes the reply's bytes at the layout's offsets as far as they go and leaves the rest 0. Boot
// loaders commonly send the maximum write size in 16 bits, so their replies end two bytes early:
// the fields after it then land shifted, which no step reads, but such a reply is still an answer
// and the device must still be found in boot mode and repaired.
void DecodeParameters(CPacket& packet, std::span<const uint8_t> body) {
  namespace p = parameters;
  namespace r = parameter_reply;
  const auto field = [&](size_t offset) -> uint8_t {
    return offset < body.size() ? body[offset] : 0;
  };
  const auto out = packet.ResponseRecord().subspan(kParameterRecordOffset, p::kSize);
  std::fill(out.begin(), out.end(), 0);
  out[p::kVersion] = field(r::kVersion);
  out[p::kMinimumVersion] = field(r::kMinimumVersion);
  for (size_t i = 0; i < r::kMaxWriteSizeBytes; ++i)
    out[p::kMaxWriteSize + i] = field(r::kMaxWriteSize + i);
  out[p::kModel] = field(r::kModel);
  const uint8_t size_code = field(r::kFlashSizeCode);
  out[p::kFlashSizeCode] = size_code > p::kLastFlashSizeCode ? 0 : size_code;
  StoreLe32(out, p::kFlashSize, FlashSizeBytes(out[p::kFlashSizeCode]));
  const uint8_t device_type = field(r::kDeviceType);
  out[p::kDeviceType] = device_type > p::kLastDeviceType ? 0 : device_type;
  std::copy(kUnknownName.begin(), kUnknownName.end(), out.begin() + p::kFlashName);
  std::copy(kUnknownName.begin(), kUnknownName.end(), out.begin() + p::kDeviceName);
}

// Copies what the reply holds after its code, at most `count` bytes, to record byte `offset`.
void CopyAfterCode(CPacket& packet, std::span<const uint8_t> body, size_t offset, size_t count) {
  const auto fields = body.subspan(std::min<size_t>(1, body.size()));
  const auto record = packet.ResponseRecord();
  std::copy_n(fields.begin(), std::min({count, fields.size(), record.size() - offset}),
              record.begin() + offset);
}

}  // namespace

std::string_view DmssNakText(uint32_t reason) {
  return reason < kNakTexts.size() ? kNakTexts[reason] : std::string_view();
}

bool BuildDmssRequest(CPacket& packet) {
  const auto record = packet.CommandRecord();
  switch (const uint8_t code = record[0]) {
    case kGo:
    case kGoExtended:
      return packet.AppendRequestByte(code) &&
             AppendBe16(packet, LoadLe16(record, kSegmentOffset)) &&
             AppendBe16(packet, LoadLe16(record, kGoOffsetOffset));
    case kNop:
    case kParameterRequest:
      return packet.AppendRequestByte(code);
    case kWriteBlock:
      return BuildWriteBlock(packet);
    default:
      return true;
  }
}

bool ParseDmssResponse(CPacket& packet) {
  const auto body = ReplyBody(packet);
  if (body.empty()) {
    packet.SetLastError(kTextReplyFailed);
    return false;
  }
  switch (body[0]) {
    case kNak: {
      const uint16_t reason =
          body.size() >= 3 ? static_cast<uint16_t>(body[1] << 8 | body[2]) : uint16_t{0};
      StoreLe16(packet.ResponseRecord(), kNakReasonOffset, reason);
      const std::string_view text = DmssNakText(reason);
      // A reason without a text of its own is still named, so that the log says what failed.
      packet.SetLastError(text.empty() ? Format("NAK reason %d", reason) : std::string(text));
      return false;
    }
    case kParameters:
      DecodeParameters(packet, body);
      return true;
    case kVersion: {
      const size_t room = packet.ResponseRecord().size() - kVersionTextOffset;
      const size_t length = body.size() > 1 ? std::min<size_t>(body[1], room) : 0;
      CopyAfterCode(packet, body, kVersionLengthOffset, 1 + length);
      return true;
    }
    case kReply13:
      CopyAfterCode(packet, body, 1, kReply13Bytes);
      return true;
    default:
      return true;
  }
}

bool DmssCodec::BuildRequest(CPacket& packet, uint8_t) const {
  return BuildDmssRequest(packet);
}

bool DmssCodec::ParseResponse(CPacket& packet) const {
  return ParseDmssResponse(packet);
}

}  // namespace tandor
