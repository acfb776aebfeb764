// CPacket exchanges: a request sent, the wait for its reply to stop growing, the read and the
// check, with the retry rules of Transact and the single try of TransactTimed.
#include <algorithm>

#include "link/link_command_codes.h"
#include "link/packet.h"
#include "platform/text_format.h"

namespace tandor {
namespace {

// The pause between the two queue counts of the stability test, and TransactTimed's pause before
// each pair of counts.
constexpr uint32_t kSettleMs = 5;
constexpr uint32_t kNvSettleMs = 20;
constexpr uint32_t kTimedLeadMs = 8;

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
    const QueueWait wait = WaitForQuietQueue(timeout_ms, 0, settle_ms);
    if (wait.count == 0) {
      FailOnPort(kTextCannotReceive);
      continue;
    }
    if (wait.count > response_buffer_.size()) {
      last_error_ = kTextReplyFailed;
      continue;
    }
    if (ReadIntoResponse(wait.count) == 0) {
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
  const QueueWait wait = WaitForQuietQueue(timeout_ms, kTimedLeadMs, kSettleMs);
  last_error_ = Format("time is %d(ms)", static_cast<int>(ElapsedMs(start, clock_.TickCount())));
  if (!wait.settled) {
    FailOnPort(kTextCannotReceive);
    return 0;
  }
  // More than one buffer of replies: the complete frames in the first 1024 bytes are processed;
  // a frame cut at the end has no closing flag and is passed over. A read that takes nothing is
  // no acknowledgement: the bytes counted never arrived here.
  if (ReadIntoResponse(wait.count) == 0) {
    FailOnPort(kTextCannotReceive);
    return 0;
  }
  return UnframeRaw();
}

}  // namespace tandor
