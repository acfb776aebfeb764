/*
 * Turns a packet's streaming command record into request bytes and reads the device's reply back
 * into the packet. BuildStreamingRequest picks the layout from the record's first byte. It appends
 * through the packet's request appenders and takes extra inputs from the packet: payload,
 * partition override flag and Hsdl value. ParseStreamingResponse either stores what a reply
 * carries (hello identifier, error code, partition status) or sets the packet's last error.
 * StreamingCodec only forwards to these functions.
 */
#include "device/streaming_codec.h"

#include <algorithm>
#include <array>

#include "device/reply_body.h"
#include "link/packet.h"
#include "platform/byte_order.h"
#include "platform/text_format.h"

namespace tandor {
namespace {

using namespace streaming;

// Indexed by the error code of a 0x0D reply. StreamingErrorText reports an empty entry as
// kIllegalReason, the same as a code past the end of the table.
constexpr std::array<std::string_view, 19> kErrorTexts = {
    "",
    "",
    "Invalid destination address",
    "Invalid length",
    "Unexpected end of packet",
    "Invalid Command",
    "",
    "Operation failed",
    "Wrong Flash Intelligent ID",
    "Bad programming voltage",
    "Write-verify failed",
    "",
    "Incorrect security code",
    "Cannot power down phone",
    "NAND flash programming not supported",
    "Command out of sequence",
    "Close did not succeed",
    "Incompatible feature bits",
    "Out of space",
};
constexpr std::string_view kIllegalReason = "Illegal reason";

// The magic text goes out without a terminator, since the span covers only kHelloMagic.size()
// bytes. The && chain stops at the first append that fails and returns false.
bool AppendHello(CPacket& packet) {
  const auto magic =
      std::span(reinterpret_cast<const uint8_t*>(kHelloMagic.data()), kHelloMagic.size());
  const uint8_t tail[] = {kHelloVersion, kHelloCompatibleVersion, kHelloFeatureBits};
  return packet.AppendRequestByte(kHello) && packet.AppendRequest(magic) &&
         packet.AppendRequest(tail);
}

// The request repeats the record's first kWriteLengthOffset bytes (code and address), then the
// data; the 4-byte length field itself is not sent. Example: a length field of 0x00010400 counts
// as 0x0400 = 1024 bytes, and a record holding fewer than 9 + 1024 bytes cuts the data to what it
// holds.
bool AppendStreamWrite(CPacket& packet) {
  const auto record = packet.CommandRecord();
  // Only the low 16 bits of the length count, and never more than the record holds.
  const size_t length = std::min<size_t>(LoadLe32(record, kWriteLengthOffset) & 0xFFFF,
                                         record.size() - kWriteDataOffset);
  return packet.AppendRequest(record.first(kWriteLengthOffset)) &&
         packet.AppendRequest(record.subspan(kWriteDataOffset, length));
}

bool AppendHsdl(CPacket& packet, uint8_t code, uint8_t trailing_byte) {
  const uint8_t head[] = {code, 0x01, 0x00, 0x00, 0x00};
  return packet.AppendRequest(head) && packet.AppendRequest(packet.HsdlValue()) &&
         packet.AppendRequestByte(trailing_byte);
}

// The identifier is cut to what the reply holds; SetHelloReply cuts it to the hello area.
void StoreHelloReply(CPacket& packet, std::span<const uint8_t> body) {
  // A body of 43 bytes or fewer has no length byte, so the stored identifier is cleared.
  if (body.size() <= kIdentifierLengthOffset) {
    packet.SetHelloReply({});
    return;
  }
  // present counts the bytes from offset 44 on. Example: a 50-byte body whose length byte says 10
  // keeps 6 bytes; a 44-byte body keeps none.
  const size_t present = body.size() - std::min(body.size(), kIdentifierOffset);
  const size_t length = std::min<size_t>(body[kIdentifierLengthOffset], present);
  packet.SetHelloReply(body.subspan(std::min(body.size(), kIdentifierOffset), length));
}

bool IsPlainAcknowledgement(uint8_t code) {
  switch (code) {
    case 0x04:
    case 0x06:
    case 0x08:
    case 0x0A:
    case 0x0C:
    case 0x0E:
    case 0x10:
    case 0x12:
    case 0x14:
    case 0x16:
    case 0x18:
    case 0x1C:
    case 0x1E:
    case 0x29:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string_view StreamingErrorText(uint32_t code) {
  if (code >= kErrorTexts.size() || kErrorTexts[code].empty()) return kIllegalReason;
  return kErrorTexts[code];
}

bool BuildStreamingRequest(CPacket& packet, uint8_t trailing_byte) {
  const auto record = packet.CommandRecord();
  switch (const uint8_t code = record[0]) {
    case kHello:
      return AppendHello(packet);
    case kStreamWrite:
      return AppendStreamWrite(packet);
    case kNop: {
      const uint8_t body[] = {kNop, 0x11};
      return packet.AppendRequest(body);
    }
    case kReset:
    case kClose:
      return packet.AppendRequestByte(code);
    case kSecurityMode:
      return packet.AppendRequest(record.first(kModeOffset + 1));
    case kPartitionTable:
      // The parser sets this flag when the device reports a different table, so a second send
      // carries 01 here.
      return packet.AppendRequestByte(code) &&
             packet.AppendRequestByte(packet.PartitionOverride() ? 0x01 : 0x00) &&
             packet.AppendRequest(packet.Payload());
    case kOpenMultiImage:
      return packet.AppendRequest(record.first(kImageTypeOffset + 1)) &&
             packet.AppendRequest(packet.Payload());
    case kHsdlRequest:
    case kChecksumRequest:
      return AppendHsdl(packet, code, trailing_byte);
    default:
      return true;
  }
}

bool ParseStreamingResponse(CPacket& packet) {
  const auto body = ReplyBody(packet);
  if (body.empty()) {
    packet.SetLastError(kTextReplyFailed);
    return false;
  }
  const uint8_t code = body[0];
  if (code == kHelloReply) {
    StoreHelloReply(packet, body);
    return true;
  }
  if (code == kError) {
    const auto record = packet.ResponseRecord();
    const auto fields = body.subspan(1);
    // The four error bytes are zeroed first, so a short reply leaves zeros in the missing high
    // bytes. Example: a body of 0D 03 gives code 3.
    std::fill_n(record.begin() + kErrorCodeOffset, 4, 0);
    std::copy_n(fields.begin(), std::min<size_t>(4, fields.size()),
                record.begin() + kErrorCodeOffset);
    // The same reason as on the raw read path, rather than whatever an earlier step left.
    packet.SetLastError(StreamingErrorText(LoadLe32(record, kErrorCodeOffset)));
    return false;
  }
  if (code == kPartitionTableReply) {
    if (body.size() <= kPartitionStatusOffset) {
      packet.SetLastError(kTextReplyFailed);
      return false;
    }
    const uint8_t status = body[kPartitionStatusOffset];
    if (status == kPartitionAccepted) {
      packet.SetPartitionOverride(false);
      return true;
    }
    // The device's table differs and may only be replaced with the override set.
    if (status == kPartitionDiffers) packet.SetPartitionOverride(true);
    packet.SetLastError(Format("the partition table was refused with status %d", status));
    return false;
  }
  if (IsPlainAcknowledgement(code)) return true;
  packet.SetLastError(kTextReplyFailed);
  return false;
}

bool StreamingCodec::BuildRequest(CPacket& packet, uint8_t trailing_byte) const {
  return BuildStreamingRequest(packet, trailing_byte);
}

bool StreamingCodec::ParseResponse(CPacket& packet) const {
  return ParseStreamingResponse(packet);
}

std::string StreamingCodec::ErrorText(uint32_t code) const {
  return std::string(StreamingErrorText(code));
}

}  // namespace tandor
