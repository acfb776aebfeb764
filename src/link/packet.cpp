// CPacket's records and buffers: construction, the setters that keep every buffer in bounds, and
// the failure texts shared by framing and exchange.
#include "link/packet.h"

#include <algorithm>

#include "platform/text_format.h"

namespace tandor {

CPacket::CPacket(std::unique_ptr<SerialPort> port, Clock& clock, CommandSet codecs)
    : CSerial(std::move(port)),
      clock_(clock),
      codecs_(codecs),
      reader_(*this, clock, response_record_, last_error_) {
  reader_.SetStreamingCodec(codecs_.streaming);
}

void CPacket::SetCommandSet(CommandSet codecs) {
  codecs_ = codecs;
  reader_.SetStreamingCodec(codecs_.streaming);
}

void CPacket::ClearRequest() {
  scratch_text_.clear();
  payload_length_ = 0;
  payload_area_.fill(0);
  request_length_ = 0;
  request_buffer_.fill(0);
  reader_.Clear();
}

bool CPacket::AppendRequest(std::span<const uint8_t> bytes) {
  if (bytes.size() > kMaxRequestBody - std::min(request_length_, kMaxRequestBody)) {
    last_error_ = kTextRequestTooLong;
    return false;
  }
  std::copy(bytes.begin(), bytes.end(), request_buffer_.begin() + request_length_);
  request_length_ += bytes.size();
  return true;
}

bool CPacket::SetRawRequest(std::span<const uint8_t> body) {
  request_length_ = 0;
  return AppendRequest(body);
}

bool CPacket::SetPayload(std::span<const uint8_t> bytes) {
  if (bytes.size() > payload_area_.size()) return false;
  std::copy(bytes.begin(), bytes.end(), payload_area_.begin());
  payload_length_ = bytes.size();
  return true;
}

void CPacket::SetHelloReply(std::span<const uint8_t> identifier) {
  hello_reply_.fill(0);
  hello_length_ = std::min(identifier.size(), hello_reply_.size());
  std::copy_n(identifier.begin(), hello_length_, hello_reply_.begin());
}

void CPacket::WrapLastError(std::string_view message_template) {
  scratch_text_ = SubstituteText(message_template, last_error_);
  last_error_ = scratch_text_;
}

void CPacket::FailOnPort(std::string_view text) {
  last_error_ = text;
  TracePortFailure(text);
}

const ProtocolCodec* CPacket::CodecFor(PacketMode mode) const {
  switch (mode) {
    case PacketMode::kDiag:
      return codecs_.diag;
    case PacketMode::kDmss:
      return codecs_.dmss;
    case PacketMode::kStreaming:
      return codecs_.streaming;
    case PacketMode::kRawDiag:
      break;
  }
  return nullptr;
}

}  // namespace tandor
