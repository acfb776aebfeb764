#include "link/packet.h"

#include <algorithm>
#include <vector>

#include "link/crc16.h"
#include "platform/text_format.h"

namespace tandor {
namespace {

constexpr uint8_t kDiagNvRead = 0x26;
constexpr uint8_t kDiagNvWrite = 0x27;
// A failed reply to this DIAG command is final: Transact does not send it again.
constexpr uint8_t kDiagNoRetryCommand = 0x59;

constexpr uint8_t kStreamBlockWritten = 0x08;
constexpr uint8_t kStreamWrite = 0x07;
constexpr uint8_t kStreamError = 0x0D;
constexpr uint8_t kStreamHsdlReply = 0x1E;
constexpr uint8_t kStreamChecksumReply = 0x29;
constexpr size_t kStatusReplyBytes = 5;  // code byte and the four bytes after it

// Exchange timing: the pause between the two queue counts of the stability test.
constexpr uint32_t kSettleMs = 5;
constexpr uint32_t kNvSettleMs = 20;
constexpr uint32_t kTimedLeadMs = 8;
constexpr uint32_t kRawSettleMs = 30;
constexpr uint32_t kRawTimeoutMs = 5000;
constexpr uint32_t kAckPollMs = 10;
constexpr int kAckPasses = 200;

uint32_t LoadLe32(std::span<const uint8_t> bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

bool HasLeadingFlag(PacketMode mode) {
  return mode == PacketMode::kDmss || mode == PacketMode::kStreaming;
}

}  // namespace

std::string_view DiagErrorReplyText(uint8_t code) {
  switch (code) {
    case 0x13:
      return "Bad command";
    case 0x14:
      return "The Request packet has invalid or inconsistent parameters";
    case 0x15:
      return "The Request packet has an invalid length";
    case 0x18:
      return "the DMSS isn't in a particular mode";
    case 0x42:
      return "the correct SPC has not yet been entered to unlock service programming";
    case 0x47:
      return "the correct Security Password has not yet been entered to unlock the phone";
    default:
      return "unknow reason";
  }
}

CPacket::CPacket(std::unique_ptr<SerialPort> port, Clock& clock, CommandSet codecs)
    : CSerial(std::move(port)), clock_(clock), codecs_(codecs) {}

void CPacket::ClearRequest() {
  scratch_text_.clear();
  payload_length_ = 0;
  payload_area_.fill(0);
  response_length_ = 0;
  response_buffer_.fill(0);
  request_length_ = 0;
  request_buffer_.fill(0);
  // Zeroed look-ahead bytes are no longer the bytes that were read, so they are dropped
  // together with their count rather than handed out as zeros later.
  look_ahead_.fill(0);
  look_ahead_count_ = 0;
  look_ahead_index_ = 0;
}

bool CPacket::AppendRequest(std::span<const uint8_t> bytes) {
  if (bytes.size() > kMaxRequestBody - std::min(request_length_, kMaxRequestBody)) {
    last_error_ = "The request is too long for one packet";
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

bool CPacket::LoadResponse(std::span<const uint8_t> bytes) {
  if (bytes.size() > response_buffer_.size()) return false;
  std::copy(bytes.begin(), bytes.end(), response_buffer_.begin());
  response_length_ = bytes.size();
  return true;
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
      last_error_ = Format("No command set for packet mode %d", static_cast<int>(mode_));
      return 0;
    }
    if (!codec->BuildRequest(*this, trailing_byte)) return 0;
  }
  const size_t body_with_crc = AppendCrc(request_buffer_, request_length_);
  if (body_with_crc == 0) return 0;

  std::vector<uint8_t> escaped(HdlcEscapedCapacity(body_with_crc));
  const size_t escaped_length =
      HdlcEscape(std::span(request_buffer_).first(body_with_crc), escaped);
  const size_t leading = HasLeadingFlag(mode_) ? 1 : 0;
  if (leading + escaped_length + 1 > request_buffer_.size()) {
    last_error_ = "The request is too long for one packet";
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

size_t CPacket::SendRequest() {
  return PortWrite(Request());
}

CPacket::QueueWait CPacket::WaitForQuietQueue(uint32_t timeout_ms, uint32_t lead_ms,
                                              uint32_t settle_ms) {
  const uint32_t start = clock_.TickCount();
  QueueWait wait;
  for (;;) {
    if (lead_ms != 0) clock_.Pause(lead_ms);
    const size_t first = PortQueuedInput();
    clock_.Pause(settle_ms);
    wait.count = PortQueuedInput();
    if (first >= 1 && first == wait.count) {
      wait.settled = true;
      return wait;
    }
    if (ElapsedMs(start, clock_.TickCount()) > timeout_ms) return wait;
  }
}

size_t CPacket::ReadIntoResponse(size_t count) {
  const size_t wanted = std::min(count, response_buffer_.size());
  response_length_ = PortRead(std::span(response_buffer_).first(wanted));
  return response_length_;
}

int CPacket::Transact(int tries, uint32_t timeout_ms) {
  const size_t frame_length = BuildFrame(0);
  if (frame_length == 0) return 0;
  // The try count is an 8-bit number on the device side of the design; 0 means no exchange,
  // which is a failure, not a success.
  const auto try_count = static_cast<uint8_t>(tries);
  if (try_count == 0) {
    last_error_ = kTextCannotSend;
    return 0;
  }
  const uint8_t request_first = request_buffer_[0];
  const bool nv_access =
      mode_ == PacketMode::kDiag && (request_first == kDiagNvRead || request_first == kDiagNvWrite);
  const uint32_t settle_ms = nv_access ? kNvSettleMs : kSettleMs;

  for (unsigned attempt = 0; attempt < try_count; ++attempt) {
    PortPurge(kPurgeAll);
    if (PortWrite(Request()) < frame_length) {
      last_error_ = kTextCannotSend;
      continue;
    }
    const QueueWait wait = WaitForQuietQueue(timeout_ms, 0, settle_ms);
    if (wait.count == 0) {
      last_error_ = kTextCannotReceive;
      continue;
    }
    if (wait.count > response_buffer_.size()) {
      last_error_ = kTextReplyFailed;
      continue;
    }
    if (ReadIntoResponse(wait.count) == 0) {
      last_error_ = kTextCannotReceive;
      continue;
    }
    if (mode_ == PacketMode::kDiag && response_buffer_[0] != request_first) {
      last_error_ = DiagErrorReplyText(response_buffer_[0]);
      continue;
    }
    if (ParseFrame() == 1) return 1;
    if (mode_ == PacketMode::kDiag && request_first == kDiagNoRetryCommand) return 0;
  }
  return 0;
}

int CPacket::TransactTimed(uint32_t timeout_ms) {
  const size_t frame_length = BuildFrame(0);
  if (frame_length == 0) return 0;
  PortPurge(kPurgeAll);
  if (PortWrite(Request()) < frame_length) {
    last_error_ = kTextCannotSend;
    return 0;
  }
  const uint32_t start = clock_.TickCount();
  const QueueWait wait = WaitForQuietQueue(timeout_ms, kTimedLeadMs, kSettleMs);
  last_error_ = Format("time is %d(ms)", static_cast<int>(ElapsedMs(start, clock_.TickCount())));
  if (!wait.settled) {
    last_error_ = kTextCannotReceive;
    return 0;
  }
  // More than one buffer of replies: the complete frames in the first 1024 bytes are processed;
  // a frame cut at the end has no closing flag and is passed over.
  ReadIntoResponse(wait.count);
  return UnframeRaw();
}

int CPacket::ParseFrame() {
  received_length_ = static_cast<uint16_t>(response_length_);
  std::vector<uint8_t> raw(response_buffer_.begin(), response_buffer_.begin() + response_length_);
  size_t start = 0;
  if (HasLeadingFlag(mode_)) {
    if (raw.empty() || raw.front() != kHdlcFlag) raw.insert(raw.begin(), kHdlcFlag);
    start = 1;
  }
  // Several closing flags collapse into one.
  while (raw.size() >= 2 && raw[raw.size() - 2] == kHdlcFlag)
    raw.pop_back();
  if (raw.size() <= start || raw.back() != kHdlcFlag) {
    last_error_ = kTextNoEndFlag;
    return 0;
  }
  const auto escaped = std::span(raw).subspan(start, raw.size() - 1 - start);
  const size_t length = HdlcUnescape(escaped, response_buffer_);
  response_length_ = length;
  if (!Crc16Valid(std::span(response_buffer_).first(length))) {
    last_error_ = kTextWrongCrc;
    return 0;
  }
  frame_length_ = static_cast<uint32_t>(length);
  cursor_ = 0;
  response_record_[0] = response_buffer_[0];
  if (mode_ == PacketMode::kRawDiag) return 1;
  const ProtocolCodec* codec = CodecFor(mode_);
  if (codec == nullptr) {
    last_error_ = Format("No command set for packet mode %d", static_cast<int>(mode_));
    return 0;
  }
  return codec->ParseResponse(*this) ? 1 : 0;
}

bool CPacket::ProcessRawFrame(std::span<const uint8_t> escaped) {
  std::array<uint8_t, kResponseBufferSize> body{};
  const size_t length = HdlcUnescape(escaped, body);
  const auto frame = std::span<const uint8_t>(body).first(length);
  if (!Crc16Valid(frame)) {
    last_error_ = kTextRawCrc;
    return false;
  }
  const auto fields = frame.first(length - 2);  // without the CRC
  if (fields.empty()) return true;
  switch (fields[0]) {
    case kStreamBlockWritten:
      if (fields.size() < 5) {
        last_error_ = kTextReplyFailed;
        return false;
      }
      // One read rarely carries more acknowledgements than the list holds; extra ones are
      // dropped rather than written past it.
      if (ack_count_ < ack_list_.size()) ack_list_[ack_count_++] = LoadLe32(fields.subspan(1));
      return true;
    case kStreamError:
      if (fields.size() < 5) {
        last_error_ = kTextReplyFailed;
        return false;
      }
      last_error_ = codecs_.streaming != nullptr
                        ? codecs_.streaming->ErrorText(LoadLe32(fields.subspan(1)))
                        : UnknownErrorText(LoadLe32(fields.subspan(1)));
      return false;
    case kStreamHsdlReply:
    case kStreamChecksumReply: {
      const size_t copied = std::min(fields.size(), kStatusReplyBytes);
      std::fill_n(response_record_.begin(), kStatusReplyBytes, 0);
      std::copy_n(fields.begin(), copied, response_record_.begin());
      return true;
    }
    default:
      return true;
  }
}

int CPacket::UnframeRaw() {
  ack_count_ = 0;
  const auto bytes = std::span<const uint8_t>(response_buffer_).first(response_length_);
  // A read that starts inside a frame is taken as if its opening flag had been seen.
  bool open = bytes.empty() || bytes.front() != kHdlcFlag;
  size_t frame_start = 0;
  int result = 1;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != kHdlcFlag) continue;
    if (!open) {
      open = true;
      frame_start = i + 1;
      continue;
    }
    open = false;
    // Back-to-back flags enclose nothing: fill between frames, not a reply.
    if (i > frame_start && !ProcessRawFrame(bytes.subspan(frame_start, i - frame_start))) {
      result = 0;
    }
  }
  return result;
}

int CPacket::SendStreamingNoWait(uint8_t command_code, uint32_t value) {
  mode_ = PacketMode::kStreaming;
  ClearRequest();
  command_record_[0] = command_code;
  hsdl_value_ = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                 static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  const size_t frame_length = BuildFrame(1);
  if (frame_length == 0) return 0;
  PortPurge(kPurgeAll);
  if (PortWrite(Request()) < frame_length) {
    last_error_ = kTextCannotSend;
    return 0;
  }
  return 1;
}

int CPacket::ReadRawChunk() {
  response_length_ = PortRead(response_buffer_);
  if (response_length_ == 0) {
    ack_count_ = 0;
    return 1;
  }
  return UnframeRaw();
}

int CPacket::ReadBufferedFrame() {
  response_length_ = 0;
  if (look_ahead_count_ == 0) {
    look_ahead_count_ = PortRead(look_ahead_);
    look_ahead_index_ = 0;
    if (look_ahead_count_ == 0) {
      ack_count_ = 0;
      return 1;
    }
  }
  while (look_ahead_index_ < look_ahead_count_) {
    const uint8_t byte = look_ahead_[look_ahead_index_++];
    const bool closes = byte == kHdlcFlag && response_length_ > 0;
    response_buffer_[response_length_++] = byte;
    if (closes) break;
  }
  if (look_ahead_index_ >= look_ahead_count_) {
    look_ahead_count_ = 0;
    look_ahead_index_ = 0;
  }
  return UnframeRaw();
}

int CPacket::WaitForAckFrame(uint8_t expected_code) {
  for (int pass = 0; pass < kAckPasses; ++pass) {
    ReadBufferedFrame();
    if (response_record_[0] != expected_code) {
      clock_.Pause(kAckPollMs);
      continue;
    }
    if (response_record_[1] == 1) {
      ResetResponseRecord();
      return 1;
    }
  }
  ResetResponseRecord();
  return 0;
}

int CPacket::WaitForReplyCode(uint32_t seconds, uint8_t expected_code, int& state) {
  const uint64_t passes = static_cast<uint64_t>(seconds) * 1000;
  for (uint64_t pass = 0; pass < passes; ++pass) {
    ReadBufferedFrame();
    if (response_record_[0] != expected_code) {
      clock_.Pause(kAckPollMs);
      continue;
    }
    const uint8_t status = response_record_[1];
    if (status == 1) {
      state = 3;  // ResponseRecord stays as it came for the caller
      return 0;
    }
    response_record_[0] = 0;
    if (status != 0) return 0;
    state = response_record_[2] == 1 ? 1 : 2;
    return 1;
  }
  response_record_[0] = 0;
  return 0;
}

int CPacket::ReadRawWithTimeout() {
  const QueueWait wait = WaitForQuietQueue(kRawTimeoutMs, 0, kRawSettleMs);
  if (wait.count == 0 || wait.count > response_buffer_.size()) return 0;
  ReadIntoResponse(wait.count);
  return 1;
}

size_t CPacket::BuildStreamWriteFrame(std::span<const uint8_t> data, uint32_t address) {
  request_length_ = 0;
  if (data.size() > kMaxBlockBytes) {
    last_error_ = "The request is too long for one packet";
    return 0;
  }
  size_t length = 0;
  uint16_t crc = kCrc16Initial;
  auto put = [&](uint8_t byte) {
    crc = Crc16Update(crc, {&byte, 1});
    if (HdlcNeedsEscape(byte)) {
      request_buffer_[length++] = kHdlcEscape;
      request_buffer_[length++] = static_cast<uint8_t>(byte ^ kHdlcEscapeXor);
    } else {
      request_buffer_[length++] = byte;
    }
  };
  request_buffer_[length++] = kHdlcFlag;
  put(kStreamWrite);
  for (int shift = 0; shift < 32; shift += 8)
    put(static_cast<uint8_t>(address >> shift));
  for (uint8_t byte : data)
    put(byte);
  const auto fcs = static_cast<uint16_t>(~crc);
  put(static_cast<uint8_t>(fcs & 0xFF));
  put(static_cast<uint8_t>(fcs >> 8));
  request_buffer_[length++] = kHdlcFlag;
  request_length_ = length;
  return length;
}

}  // namespace tandor
