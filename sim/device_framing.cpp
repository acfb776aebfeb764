/*
 * Frames replies by appending a CRC-16 and HDLC-escaping, and rebuilds requests byte by byte in a
 * pending buffer that each flag byte closes and clears.
 */
#include "device_framing.h"

#include "link/crc16.h"
#include "link/hdlc.h"

namespace tandor::sim {

Bytes BuildReplyFrame(std::span<const uint8_t> body, ReplyFraming framing, bool corrupt_crc) {
  Bytes checked(body.begin(), body.end());
  uint16_t crc = Crc16(body);
  if (corrupt_crc) crc ^= 0x5A5A;
  PutLe(checked, crc, 2);
  // Room for the worst-case escaping plus two flags; the resize below trims it to what was
  // written.
  Bytes frame(HdlcEscapedCapacity(checked.size()) + 2);
  size_t at = 0;
  if (framing == ReplyFraming::kFlagged) frame[at++] = kHdlcFlag;
  at += HdlcEscape(checked, std::span(frame).subspan(at));
  frame[at++] = kHdlcFlag;
  frame.resize(at);
  return frame;
}

bool RequestDeframer::Push(uint8_t byte, Frame& frame) {
  if (byte != kHdlcFlag) {
    // A flagless run past kMaxEscapedFrame is discarded, and collection restarts with this byte.
    if (pending_.size() >= kMaxEscapedFrame) pending_.clear();
    pending_.push_back(byte);
    return false;
  }
  // Returning false here keeps consecutive flags from yielding empty frames.
  if (pending_.empty()) return false;  // a leading flag, or several flags in a row
  Bytes body(pending_.size());
  body.resize(HdlcUnescape(pending_, body));
  pending_.clear();
  frame.crc_ok = Crc16Valid(body);
  if (frame.crc_ok) {
    // The two trailing CRC bytes are dropped, so the body holds only the request.
    body.resize(body.size() - 2);
    frame.body = std::move(body);
  } else {
    frame.body.clear();
  }
  return true;
}

}  // namespace tandor::sim
