// CPacket's raw reads for the fast transfers and the Sahara loader: replies read without a
// request of their own, several to a read, decoded as they come.
#include <algorithm>
#include <cstring>

#include "link/crc16.h"
#include "link/link_command_codes.h"
#include "link/packet.h"
#include "platform/byte_order.h"
#include "platform/text_format.h"

namespace tandor {
namespace {

using namespace link_code;

constexpr uint32_t kRawSettleMs = 30;
constexpr uint32_t kRawTimeoutMs = 5000;
// The reply waits are made of passes: 200 for the ready frame, and as many per second of a status
// reply's wait as the second has milliseconds. A pass that finds nothing waits out a port read
// (the read timeout) and a poll step, so a silent device was given that much time per pass: the
// waits keep it as their bound on the clock. A pass now ends as soon as a byte arrives.
constexpr uint32_t kReplyPollMs = 10;
constexpr uint32_t kEmptyPassMs = SerialLinkSettings::kReadTimeoutMs + kReplyPollMs;
constexpr uint32_t kAckPasses = 200;
constexpr uint32_t kAckWaitMs = kAckPasses * kEmptyPassMs;
constexpr uint64_t kPassesPerSecond = 1000;
// Status bytes of the status replies: the one WaitForAckFrame waits for, and the two that
// WaitForReplyCode tells apart.
constexpr uint8_t kAckReady = 1;
constexpr uint8_t kStatusOk = 0;
constexpr uint8_t kStatusRefused = 1;
constexpr uint8_t kFlagSet = 1;

// Whether `bytes`, taken as UnframeRaw takes them, end inside a frame whose closing flag has not
// come yet. A read that does not begin with a flag begins inside a frame.
bool EndsInsideFrame(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return false;
  const auto flags = std::ranges::count(bytes, kHdlcFlag);
  const bool starts_inside = bytes.front() != kHdlcFlag;
  return starts_inside != (flags % 2 == 1);
}

}  // namespace

bool CPacket::ProcessRawFrame(std::span<const uint8_t> escaped) {
  std::array<uint8_t, kResponseBufferSize> body{};
  const size_t length = HdlcUnescape(escaped, body);
  const auto frame = std::span<const uint8_t>(body).first(length);
  if (!Crc16Valid(frame)) {
    last_error_ = kTextRawCrc;
    return false;
  }
  ++answer_count_;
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
      if (ack_count_ < ack_list_.size()) ack_list_[ack_count_++] = LoadLe32(fields, 1);
      return true;
    case kStreamError: {
      if (fields.size() < 5) {
        last_error_ = kTextReplyFailed;
        return false;
      }
      const uint32_t code = LoadLe32(fields, 1);
      last_error_ = codecs_.streaming != nullptr ? codecs_.streaming->ErrorText(code)
                                                 : UnknownErrorText(code);
      return false;
    }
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
    // Straight to the next flag: a frame's inside needs no look here.
    const void* flag = std::memchr(bytes.data() + i, kHdlcFlag, bytes.size() - i);
    if (flag == nullptr) break;
    i = static_cast<size_t>(static_cast<const uint8_t*>(flag) - bytes.data());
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

size_t CPacket::ReadFrameRest(uint32_t read_start, std::span<uint8_t> into) {
  constexpr uint32_t kReadMs = SerialLinkSettings::kReadTimeoutMs;
  const uint32_t spent = ElapsedMs(read_start, clock_.TickCount());
  if (into.empty() || spent >= kReadMs || AwaitInput(kReadMs - spent) == 0) return 0;
  return PortRead(into);
}

int CPacket::ReadRawChunk() {
  const uint32_t read_start = clock_.TickCount();
  response_length_ = PortRead(response_buffer_);
  if (response_length_ == 0) {
    ack_count_ = 0;
    return 1;
  }
  while (EndsInsideFrame(std::span(response_buffer_).first(response_length_))) {
    const size_t more =
        ReadFrameRest(read_start, std::span(response_buffer_).subspan(response_length_));
    if (more == 0) break;
    response_length_ += more;
  }
  return UnframeRaw();
}

int CPacket::ReadBufferedFrame() {
  response_length_ = 0;
  const uint32_t read_start = clock_.TickCount();
  if (look_ahead_count_ == 0) {
    look_ahead_count_ = PortRead(look_ahead_);
    look_ahead_index_ = 0;
    if (look_ahead_count_ == 0) {
      ack_count_ = 0;
      return 1;
    }
  }
  bool closed = false;
  while (!closed && response_length_ < response_buffer_.size()) {
    if (look_ahead_index_ >= look_ahead_count_) {
      look_ahead_index_ = 0;
      look_ahead_count_ = ReadFrameRest(read_start, look_ahead_);
      if (look_ahead_count_ == 0) break;
    }
    const uint8_t byte = look_ahead_[look_ahead_index_++];
    closed = byte == kHdlcFlag && response_length_ > 0;
    response_buffer_[response_length_++] = byte;
  }
  if (look_ahead_index_ >= look_ahead_count_) {
    look_ahead_count_ = 0;
    look_ahead_index_ = 0;
  }
  return UnframeRaw();
}

void CPacket::ReplyPass(uint32_t start, uint32_t deadline_ms) {
  const uint32_t pass_start = clock_.TickCount();
  const uint32_t left = deadline_ms - std::min(deadline_ms, ElapsedMs(start, pass_start));
  const uint32_t wait_ms = std::clamp<uint32_t>(left, 1, SerialLinkSettings::kReadTimeoutMs);
  if (look_ahead_count_ > 0 || AwaitInput(wait_ms) > 0) {
    ReadBufferedFrame();
  } else {
    response_length_ = 0;
    ack_count_ = 0;
  }
  if (response_length_ > 0) return;
  const uint32_t spent = ElapsedMs(pass_start, clock_.TickCount());
  if (spent < kReplyPollMs)
    clock_.Pause(std::min(kReplyPollMs - spent, std::max<uint32_t>(left, 1)));
}

int CPacket::WaitForAckFrame(uint8_t expected_code) {
  const uint32_t start = clock_.TickCount();
  while (ElapsedMs(start, clock_.TickCount()) < kAckWaitMs) {
    ReplyPass(start, kAckWaitMs);
    if (response_record_[0] == expected_code && response_record_[kStatusByte] == kAckReady) {
      ResetResponseRecord();
      return 1;
    }
  }
  ResetResponseRecord();
  last_error_ = Format("No reply 0x%02X with status 1 within %u ms", expected_code, kAckWaitMs);
  return 0;
}

int CPacket::WaitForReplyCode(uint32_t seconds, uint8_t expected_code, ReplyCodeState& state) {
  state = ReplyCodeState::kNone;
  const auto bound_ms = static_cast<uint32_t>(
      std::min<uint64_t>(seconds * kPassesPerSecond * kEmptyPassMs, UINT32_MAX - 1));
  const uint32_t start = clock_.TickCount();
  while (ElapsedMs(start, clock_.TickCount()) < bound_ms) {
    ReplyPass(start, bound_ms);
    if (response_record_[0] != expected_code) continue;
    const uint8_t status = response_record_[kStatusByte];
    if (status == kStatusRefused) {
      state = ReplyCodeState::kRefused;  // ResponseRecord stays as it came for the caller
      last_error_ = Format("Reply 0x%02X with status 1", expected_code);
      return 0;
    }
    response_record_[0] = 0;
    if (status != kStatusOk) {
      last_error_ = Format("Reply 0x%02X with status %d", expected_code, status);
      return 0;
    }
    state = response_record_[kFlagByte] == kFlagSet ? ReplyCodeState::kFlagged
                                                    : ReplyCodeState::kUnflagged;
    return 1;
  }
  response_record_[0] = 0;
  last_error_ = Format("No reply 0x%02X within %u s", expected_code, bound_ms / 1000);
  return 0;
}

int CPacket::ReadRawWithTimeout() {
  const ReplyRead reply =
      ReadReply(clock_.TickCount(), kRawTimeoutMs, kRawSettleMs, ReplyShape::kRaw);
  if (reply.end == ReplyEnd::kTooLong) {
    last_error_ = kTextReplyFailed;
    return 0;
  }
  if (reply.end == ReplyEnd::kReadFailed || reply.count == 0) {
    FailOnPort(kTextCannotReceive);
    return 0;
  }
  ++answer_count_;
  return 1;
}

}  // namespace tandor
