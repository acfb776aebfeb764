// The device side of the HDLC-like framing: splitting the host's byte stream into request bodies
// (checked against their CRC-16) and wrapping reply bodies into frames. DIAG replies end with one
// flag; boot download and streaming replies also begin with one.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "wire_bytes.h"

namespace tandor::sim {

enum class ReplyFraming { kDiag, kFlagged };

// A reply frame for `body`. With `corrupt_crc` the check value is wrong (a fault the device can be
// told to make), everything else as usual.
Bytes BuildReplyFrame(std::span<const uint8_t> body, ReplyFraming framing,
                      bool corrupt_crc = false);

class RequestDeframer {
 public:
  struct Frame {
    Bytes body;  // without the CRC; empty when the CRC failed
    bool crc_ok = false;
  };

  // A request frame can never be longer than this once escaped (a 1024-byte block with every
  // byte escaped, plus header and CRC); a run of bytes without a flag beyond it is noise and is
  // dropped, so a host that never sends a flag cannot make the device grow without bound.
  static constexpr size_t kMaxEscapedFrame = 4096;

  // Takes one byte; returns true when it closed a non-empty frame, which `frame` then holds.
  bool Push(uint8_t byte, Frame& frame);
  void Reset() { pending_.clear(); }

 private:
  Bytes pending_;
};

}  // namespace tandor::sim
