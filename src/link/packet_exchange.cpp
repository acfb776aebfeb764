// CPacket exchanges: a request sent, its reply read by the reader as the bytes arrive until the
// frame is whole (or has stopped growing), the check, with the retry rules of Transact and the
// single try of TransactTimed; and the sends of the fast transfers, which wait for nothing.
#include "link/link_command_codes.h"
#include "link/packet.h"
#include "platform/text_format.h"

namespace tandor {
namespace {

// How long a reply without its closing flag may pause before it counts as over (the stability
// test); NV items come from slow storage, so their replies get longer.
constexpr uint32_t kSettleMs = 5;
constexpr uint32_t kNvSettleMs = 20;

using ReplyRead = ReplyReader::ReplyRead;
using ReplyEnd = ReplyReader::ReplyEnd;
using ReplyShape = ReplyReader::ReplyShape;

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

int CPacket::Transact(int attempts, uint32_t timeout_ms) {
  if (BuildFrame(0) == 0) return 0;
  // The attempt count is an 8-bit number on the device side of the design; 0 means no exchange,
  // which is a failure, not a success.
  const auto try_count = static_cast<uint8_t>(attempts);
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
        reader_.ReadReply(clock_.TickCount(), timeout_ms, settle_ms, ReplyShape::kFramed);
    if (reply.end == ReplyEnd::kTooLong) {
      last_error_ = kTextReplyFailed;
      continue;
    }
    if (reply.end == ReplyEnd::kReadFailed || reply.count == 0) {
      FailOnPort(kTextCannotReceive);
      continue;
    }
    if (diag && reader_.Response()[0] != request_first) {
      last_error_ = DiagErrorReplyText(reader_.Response()[0]);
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
  const ReplyRead reply = reader_.ReadReply(start, timeout_ms, kSettleMs, ReplyShape::kFramed);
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
  return reader_.UnframeRaw();
}

int CPacket::SendStreamingNoWait(uint8_t command_code, uint32_t value) {
  SetMode(PacketMode::kStreaming);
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
