// CPacket framing: building a request frame (the command's, or a stream write's straight from its
// block) and unframing and checking a reply.
#include <algorithm>
#include <array>

#include "link/crc16.h"
#include "link/link_command_codes.h"
#include "link/packet.h"
#include "platform/text_format.h"

namespace tandor {
namespace {

bool HasLeadingFlag(PacketMode mode) {
  return mode == PacketMode::kDmss || mode == PacketMode::kStreaming;
}

std::string NoCodecText(PacketMode mode) {
  return Format("No command set for packet mode %d", static_cast<int>(mode));
}

}  // namespace

size_t CPacket::AppendCrc(std::span<uint8_t> buffer, size_t count) {
  if (count > buffer.size() || buffer.size() - count < 2) return 0;
  const uint16_t crc = Crc16(buffer.first(count));
  buffer[count] = static_cast<uint8_t>(crc & 0xFF);
  buffer[count + 1] = static_cast<uint8_t>(crc >> 8);
  return count + 2;
}

size_t CPacket::BuildFrame(uint8_t trailing_byte) {
  if (mode_ != PacketMode::kRawDiag) {
    request_length_ = 0;
    const ProtocolCodec* codec = CodecFor(mode_);
    if (codec == nullptr) {
      last_error_ = NoCodecText(mode_);
      return 0;
    }
    if (!codec->BuildRequest(*this, trailing_byte)) return 0;
  }
  const size_t body_with_crc = AppendCrc(request_buffer_, request_length_);
  if (body_with_crc == 0) return 0;

  std::array<uint8_t, HdlcEscapedCapacity(kRequestBufferSize)> escaped;
  const size_t escaped_length =
      HdlcEscape(std::span(request_buffer_).first(body_with_crc), escaped);
  const size_t leading = HasLeadingFlag(mode_) ? 1 : 0;
  if (leading + escaped_length + 1 > request_buffer_.size()) {
    last_error_ = kTextRequestTooLong;
    request_length_ = 0;
    return 0;
  }
  size_t length = 0;
  if (leading != 0) request_buffer_[length++] = kHdlcFlag;
  std::copy_n(escaped.begin(), escaped_length, request_buffer_.begin() + length);
  length += escaped_length;
  request_buffer_[length++] = kHdlcFlag;
  request_length_ = length;
  return length;
}

int CPacket::ParseFrame() {
  const std::span<const uint8_t> received = reader_.Response();
  received_length_ = static_cast<uint16_t>(received.size());
  // The received bytes, with a leading flag put in front when the mode has one and it is missing.
  std::array<uint8_t, kResponseBufferSize + 1> raw;
  size_t size = 0;
  size_t start = 0;
  if (HasLeadingFlag(mode_)) {
    if (received.empty() || received[0] != kHdlcFlag) raw[size++] = kHdlcFlag;
    start = 1;
  }
  std::ranges::copy(received, raw.begin() + size);
  size += received.size();
  // Several closing flags collapse into one.
  while (size >= 2 && raw[size - 2] == kHdlcFlag)
    --size;
  if (size <= start || raw[size - 1] != kHdlcFlag) {
    last_error_ = kTextNoEndFlag;
    return 0;
  }
  // The unescaped reply replaces what was received. Without its closing flag the escaped bytes
  // are fewer than were received, so they always fit.
  reader_.LoadUnescaped(std::span(raw).subspan(start, size - 1 - start));
  const std::span<const uint8_t> body = reader_.Response();
  if (!Crc16Valid(body)) {
    last_error_ = kTextWrongCrc;
    return 0;
  }
  frame_length_ = static_cast<uint32_t>(body.size());
  cursor_ = 0;
  response_record_[0] = body[0];
  if (mode_ == PacketMode::kRawDiag) {
    ++answer_count_;
    return 1;
  }
  const ProtocolCodec* codec = CodecFor(mode_);
  if (codec == nullptr) {
    last_error_ = NoCodecText(mode_);
    return 0;
  }
  if (!codec->ParseResponse(*this)) return 0;
  ++answer_count_;
  return 1;
}

size_t CPacket::BuildStreamWriteFrame(std::span<const uint8_t> data, uint32_t address) {
  request_length_ = 0;
  if (data.size() > kMaxBlockBytes) {
    last_error_ = kTextRequestTooLong;
    return 0;
  }
  const std::array<uint8_t, 5> header = {
      link_code::kStreamWrite, static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8),
      static_cast<uint8_t>(address >> 16), static_cast<uint8_t>(address >> 24)};
  const auto fcs = static_cast<uint16_t>(~Crc16Update(Crc16Update(kCrc16Initial, header), data));
  const std::array<uint8_t, 2> check = {static_cast<uint8_t>(fcs & 0xFF),
                                        static_cast<uint8_t>(fcs >> 8)};
  // The buffer holds the escaped frame of the largest block whatever its bytes, so no part can
  // run out of room here.
  const auto frame = std::span(request_buffer_);
  size_t length = 0;
  frame[length++] = kHdlcFlag;
  length += HdlcEscape(header, frame.subspan(length));
  length += HdlcEscape(data, frame.subspan(length));
  length += HdlcEscape(check, frame.subspan(length));
  frame[length++] = kHdlcFlag;
  request_length_ = length;
  return length;
}

}  // namespace tandor
