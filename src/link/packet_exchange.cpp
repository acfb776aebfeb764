// CPacket exchanges: a request sent, its reply read as the bytes arrive until the frame is whole
// (or has stopped growing), the check, with the retry rules of Transact and the single try of
// TransactTimed; and the sends of the fast transfers, which wait for nothing.
#include <algorithm>

#include "link/link_command_codes.h"
#include "link/packet.h"
#include "platform/text_format.h"

namespace tandor {
namespace {

// How long a reply without its closing flag may pause before it counts as over (the stability
// test); NV items come from slow storage, so their replies get longer.
constexpr uint32_t kSettleMs = 5;
constexpr uint32_t kNvSettleMs = 20;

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

int CPacket::PurgeAndSend() {
  PortPurge(kPurgeAll);
  const std::span<const uint8_t> frame = Request();
  if (PortWrite(frame) == frame.size()) return 1;
  FailOnPort(kTextCannotSend);
  return 0;
}

size_t CPacket::AwaitInput(uint32_t timeout_ms) {
  const uint32_t before = clock_.TickCount();
  const size_t queued = PortWaitForInput(timeout_ms);
  // A closed or failed port answers at once; the time still passes, so that no wait on it turns
  // into a busy loop (or, on a virtual clock, an endless one).
  if (queued == 0 && clock_.TickCount() == before) clock_.Pause(timeout_ms);
  return queued;
}

CPacket::ReplyRead CPacket::ReadReply(uint32_t start, uint32_t timeout_ms, uint32_t settle_ms,
                                      ReplyShape shape) {
  response_length_ = 0;
  bool content_seen = false;
  for (;;) {
    const size_t queued = PortQueuedInput();
    if (queued > 0) {
      const size_t room = response_buffer_.size() - response_length_;
      const auto into =
          std::span(response_buffer_).subspan(response_length_, std::min(queued, room));
      const size_t got = into.empty() ? 0 : PortRead(into);
      if (!into.empty() && got == 0) return {ReplyEnd::kReadFailed, response_length_};
      content_seen = content_seen || std::ranges::any_of(into.first(got), [](uint8_t byte) {
                       return byte != kHdlcFlag;
                     });
      response_length_ += got;
      if (queued > room) return {ReplyEnd::kTooLong, response_length_};
      continue;
    }
    // A closing flag after content with nothing behind it: the reply is whole, whatever the
    // settle time would still have waited.
    if (shape == ReplyShape::kFramed && content_seen &&
        response_buffer_[response_length_ - 1] == kHdlcFlag) {
      return {ReplyEnd::kComplete, response_length_};
    }
    const uint32_t elapsed = ElapsedMs(start, clock_.TickCount());
    if (elapsed > timeout_ms) return {ReplyEnd::kTimedOut, response_length_};
    // Up to the first millisecond past the timeout, when the wait is over.
    const uint32_t left =
        std::max<uint32_t>(timeout_ms - elapsed + (timeout_ms < UINT32_MAX ? 1 : 0), 1);
    // Bytes without a closing flag: the reply is over when nothing more comes within the settle
    // time (the stability test).
    const bool settling = response_length_ > 0 && settle_ms <= left;
    if (AwaitInput(settling ? settle_ms : left) == 0 && settling) {
      return {ReplyEnd::kSettled, response_length_};
    }
  }
}

int CPacket::Transact(int tries, uint32_t timeout_ms) {
  if (BuildFrame(0) == 0) return 0;
  // The try count is an 8-bit number on the device side of the design; 0 means no exchange,
  // which is a failure, not a success.
  const auto try_count = static_cast<uint8_t>(tries);
  if (try_count == 0) {
    last_error_ = kTextCannotSend;
    return 0;
  }
  const uint8_t request_first = request_buffer_[0];
  const bool diag = mode_ == PacketMode::kDiag;
  const bool nv_access =
      diag && (request_first == link_code::kDiagNvRead || request_first == link_code::kDiagNvWrite);
  const uint32_t settle_ms = nv_access ? kNvSettleMs : kSettleMs;

  for (unsigned attempt = 0; attempt < try_count; ++attempt) {
    if (PurgeAndSend() != 1) continue;
    const ReplyRead reply =
        ReadReply(clock_.TickCount(), timeout_ms, settle_ms, ReplyShape::kFramed);
    if (reply.end == ReplyEnd::kTooLong) {
      last_error_ = kTextReplyFailed;
      continue;
    }
    if (reply.end == ReplyEnd::kReadFailed || reply.count == 0) {
      FailOnPort(kTextCannotReceive);
      continue;
    }
    if (diag && response_buffer_[0] != request_first) {
      last_error_ = DiagErrorReplyText(response_buffer_[0]);
      continue;
    }
    if (ParseFrame() == 1) return 1;
    if (diag && request_first == link_code::kDiagFsOp) return 0;
  }
  return 0;
}

int CPacket::TransactTimed(uint32_t timeout_ms) {
  if (BuildFrame(0) == 0 || PurgeAndSend() != 1) return 0;
  const uint32_t start = clock_.TickCount();
  const ReplyRead reply = ReadReply(start, timeout_ms, kSettleMs, ReplyShape::kFramed);
  last_error_ = Format("time is %d(ms)", static_cast<int>(ElapsedMs(start, clock_.TickCount())));
  // A read that takes nothing is no acknowledgement: the bytes counted never arrived here.
  if (reply.end == ReplyEnd::kReadFailed) {
    FailOnPort(kTextCannotReceive);
    return 0;
  }
  if (reply.end == ReplyEnd::kTimedOut) {
    FailOnPort(kTextCannotReceive);
    return 0;
  }
  // More than one buffer of replies: the complete frames in the first 1024 bytes are processed;
  // a frame cut at the end has no closing flag and is passed over.
  return UnframeRaw();
}

int CPacket::SendStreamingNoWait(uint8_t command_code, uint32_t value) {
  mode_ = PacketMode::kStreaming;
  ClearRequest();
  command_record_[0] = command_code;
  hsdl_value_ = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                 static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  return BuildFrame(1) != 0 ? PurgeAndSend() : 0;
}

size_t CPacket::SendRequest() {
  return PortWrite(Request());
}

}  // namespace tandor
