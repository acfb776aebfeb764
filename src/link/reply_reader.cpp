#include "link/reply_reader.h"

#include <algorithm>
#include <cstring>

#include "link/crc16.h"
#include "link/hdlc.h"
#include "link/link_command_codes.h"
#include "link/link_texts.h"
#include "platform/byte_order.h"
#include "platform/text_format.h"

namespace tandor {
namespace {

using namespace link_code;

// A pass of the reply waits that finds nothing waits out a port read (the read timeout) and a
// poll step: a silent device was given that much time per pass, and the waits keep it as their
// bound on the clock. A pass now ends as soon as a byte arrives.
constexpr uint32_t kReplyPollMs = 10;
constexpr uint32_t kEmptyPassMs = SerialLinkSettings::kReadTimeoutMs + kReplyPollMs;
constexpr uint32_t kAckPasses = 200;
constexpr uint64_t kPassesPerSecond = 1000;
static_assert(ReplyReader::kAckWaitMs == kAckPasses * kEmptyPassMs);
static_assert(ReplyReader::kReplyCodeMsPerSecond == kPassesPerSecond * kEmptyPassMs);
static_assert(kStatusReplyBytes <= ReplyReader::kRecordSize);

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

ReplyReader::ReplyReader(CSerial& serial, Clock& clock, std::span<uint8_t, kRecordSize> record,
                         std::string& last_error)
    : serial_(serial), clock_(clock), record_(record), last_error_(last_error) {}

bool ReplyReader::LoadResponse(std::span<const uint8_t> bytes) {
  if (bytes.size() > buffer_.size()) return false;
  std::copy(bytes.begin(), bytes.end(), buffer_.begin());
  length_ = bytes.size();
  return true;
}

bool ReplyReader::LoadUnescaped(std::span<const uint8_t> escaped) {
  // Unescaping never makes bytes longer, so what fits before fits after.
  if (escaped.size() > buffer_.size()) return false;
  length_ = HdlcUnescape(escaped, buffer_);
  return true;
}

void ReplyReader::Clear() {
  length_ = 0;
  buffer_.fill(0);
  // Zeroed look-ahead bytes are no longer the bytes that were read, so they are dropped
  // together with their count rather than handed out as zeros later.
  look_ahead_.fill(0);
  look_ahead_count_ = 0;
  look_ahead_index_ = 0;
}

void ReplyReader::FailOnPort(std::string_view text) {
  last_error_ = text;
  serial_.TracePortFailure(text);
}

size_t ReplyReader::AwaitInput(uint32_t timeout_ms) {
  const uint32_t before = clock_.TickCount();
  const size_t queued = serial_.PortWaitForInput(timeout_ms);
  // A closed or failed port answers at once; the time still passes, so that no wait on it turns
  // into a busy loop (or, on a virtual clock, an endless one).
  if (queued == 0 && clock_.TickCount() == before) clock_.Pause(timeout_ms);
  return queued;
}

ReplyReader::ReplyRead ReplyReader::ReadReply(uint32_t start, uint32_t timeout_ms,
                                              uint32_t settle_ms, ReplyShape shape) {
  length_ = 0;
  bool content_seen = false;
  for (;;) {
    const size_t queued = serial_.PortQueuedInput();
    if (queued > 0) {
      const size_t room = buffer_.size() - length_;
      const auto into = std::span(buffer_).subspan(length_, std::min(queued, room));
      const size_t got = into.empty() ? 0 : serial_.PortRead(into);
      if (!into.empty() && got == 0) return {ReplyEnd::kReadFailed, length_};
      content_seen = content_seen || std::ranges::any_of(into.first(got), [](uint8_t byte) {
                       return byte != kHdlcFlag;
                     });
      length_ += got;
      if (queued > room) return {ReplyEnd::kTooLong, length_};
      continue;
    }
    // A closing flag after content with nothing behind it: the reply is whole, whatever the
    // settle time would still have waited.
    if (shape == ReplyShape::kFramed && content_seen && buffer_[length_ - 1] == kHdlcFlag) {
      return {ReplyEnd::kComplete, length_};
    }
    const uint32_t elapsed = ElapsedMs(start, clock_.TickCount());
    if (elapsed > timeout_ms) return {ReplyEnd::kTimedOut, length_};
    // Up to the first millisecond past the timeout, when the wait is over.
    const uint32_t left =
        std::max<uint32_t>(timeout_ms - elapsed + (timeout_ms < UINT32_MAX ? 1 : 0), 1);
    // Bytes without a closing flag: the reply is over when nothing more comes within the settle
    // time (the stability test).
    const bool settling = length_ > 0 && settle_ms <= left;
    if (AwaitInput(settling ? settle_ms : left) == 0 && settling) {
      return {ReplyEnd::kSettled, length_};
    }
  }
}

int ReplyReader::ReadRawWithTimeout() {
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
  ++replies_read_;
  return 1;
}

bool ReplyReader::ProcessRawFrame(std::span<const uint8_t> escaped) {
  std::array<uint8_t, kBufferSize> body{};
  const size_t length = HdlcUnescape(escaped, body);
  const auto frame = std::span<const uint8_t>(body).first(length);
  if (!Crc16Valid(frame)) {
    last_error_ = kTextRawCrc;
    return false;
  }
  ++replies_read_;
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
      last_error_ =
          streaming_codec_ != nullptr ? streaming_codec_->ErrorText(code) : UnknownErrorText(code);
      return false;
    }
    case kStreamHsdlReply:
    case kStreamChecksumReply: {
      const size_t copied = std::min(fields.size(), kStatusReplyBytes);
      std::fill_n(record_.begin(), kStatusReplyBytes, 0);
      std::copy_n(fields.begin(), copied, record_.begin());
      return true;
    }
    default:
      return true;
  }
}

int ReplyReader::UnframeRaw() {
  ack_count_ = 0;
  const auto bytes = std::span<const uint8_t>(buffer_).first(length_);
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

size_t ReplyReader::ReadFrameRest(uint32_t read_start, std::span<uint8_t> into) {
  constexpr uint32_t kReadMs = SerialLinkSettings::kReadTimeoutMs;
  const uint32_t spent = ElapsedMs(read_start, clock_.TickCount());
  if (into.empty() || spent >= kReadMs || AwaitInput(kReadMs - spent) == 0) return 0;
  return serial_.PortRead(into);
}

int ReplyReader::ReadRawChunk() {
  const uint32_t read_start = clock_.TickCount();
  length_ = serial_.PortRead(buffer_);
  if (length_ == 0) {
    ack_count_ = 0;
    return 1;
  }
  while (EndsInsideFrame(std::span(buffer_).first(length_))) {
    const size_t more = ReadFrameRest(read_start, std::span(buffer_).subspan(length_));
    if (more == 0) break;
    length_ += more;
  }
  return UnframeRaw();
}

int ReplyReader::ReadBufferedFrame() {
  length_ = 0;
  const uint32_t read_start = clock_.TickCount();
  if (look_ahead_count_ == 0) {
    look_ahead_count_ = serial_.PortRead(look_ahead_);
    look_ahead_index_ = 0;
    if (look_ahead_count_ == 0) {
      ack_count_ = 0;
      return 1;
    }
  }
  bool closed = false;
  while (!closed && length_ < buffer_.size()) {
    if (look_ahead_index_ >= look_ahead_count_) {
      look_ahead_index_ = 0;
      look_ahead_count_ = ReadFrameRest(read_start, look_ahead_);
      if (look_ahead_count_ == 0) break;
    }
    const uint8_t byte = look_ahead_[look_ahead_index_++];
    closed = byte == kHdlcFlag && length_ > 0;
    buffer_[length_++] = byte;
  }
  if (look_ahead_index_ >= look_ahead_count_) {
    look_ahead_count_ = 0;
    look_ahead_index_ = 0;
  }
  return UnframeRaw();
}

void ReplyReader::ReplyPass(uint32_t start, uint32_t deadline_ms) {
  const uint32_t pass_start = clock_.TickCount();
  const uint32_t left = deadline_ms - std::min(deadline_ms, ElapsedMs(start, pass_start));
  const uint32_t wait_ms = std::clamp<uint32_t>(left, 1, SerialLinkSettings::kReadTimeoutMs);
  if (look_ahead_count_ > 0 || AwaitInput(wait_ms) > 0) {
    ReadBufferedFrame();
  } else {
    length_ = 0;
    ack_count_ = 0;
  }
  if (length_ > 0) return;
  const uint32_t spent = ElapsedMs(pass_start, clock_.TickCount());
  if (spent < kReplyPollMs)
    clock_.Pause(std::min(kReplyPollMs - spent, std::max<uint32_t>(left, 1)));
}

int ReplyReader::WaitForAckFrame(uint8_t expected_code) {
  const uint32_t start = clock_.TickCount();
  while (ElapsedMs(start, clock_.TickCount()) < kAckWaitMs) {
    ReplyPass(start, kAckWaitMs);
    if (record_[0] == expected_code && record_[kStatusByte] == kAckReady) {
      std::ranges::fill(record_, 0);
      return 1;
    }
  }
  std::ranges::fill(record_, 0);
  last_error_ = Format("No reply 0x%02X with status 1 within %u ms", expected_code, kAckWaitMs);
  return 0;
}

int ReplyReader::WaitForReplyCode(uint32_t seconds, uint8_t expected_code, ReplyCodeState& state) {
  state = ReplyCodeState::kNone;
  const auto bound_ms = static_cast<uint32_t>(
      std::min<uint64_t>(uint64_t{seconds} * kReplyCodeMsPerSecond, UINT32_MAX - 1));
  const uint32_t start = clock_.TickCount();
  while (ElapsedMs(start, clock_.TickCount()) < bound_ms) {
    ReplyPass(start, bound_ms);
    if (record_[0] != expected_code) continue;
    const uint8_t status = record_[kStatusByte];
    if (status == kStatusRefused) {
      state = ReplyCodeState::kRefused;  // the record stays as it came for the caller
      last_error_ = Format("Reply 0x%02X with status 1", expected_code);
      return 0;
    }
    record_[0] = 0;
    if (status != kStatusOk) {
      last_error_ = Format("Reply 0x%02X with status %d", expected_code, status);
      return 0;
    }
    state = record_[kFlagByte] == kFlagSet ? ReplyCodeState::kFlagged : ReplyCodeState::kUnflagged;
    return 1;
  }
  record_[0] = 0;
  last_error_ = Format("No reply 0x%02X within %u s", expected_code, bound_ms / 1000);
  return 0;
}

}  // namespace tandor
