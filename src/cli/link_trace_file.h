// --trace-link FILE: the link trace (link/link_trace.h) written as text, one line per write to the
// device and per read from it, for reading a failed run on a real device afterwards:
//
//   12.345 >  14 NV read              26 32 02 00 ...
//   12.351 < 136 NV read              26 32 02 00 ...
//
// seconds since the run began, the direction (> to the device, < from it), the byte count, the
// command the bytes carry (by the protocol in use; "?" when the code has no name there) and the
// bytes in hex as they crossed the port, escaped and framed. A write longer than any frame is a
// raw transfer's block: its first bytes are shown and the rest is counted, not printed.
#pragma once

#include <cstdint>
#include <fstream>
#include <mutex>
#include <string>

#include "link/link_trace.h"
#include "platform/clock.h"

namespace tandor::cli {

class LinkTraceFile final : public LinkTrace {
 public:
  // Bytes shown of a raw transfer's block.
  static constexpr size_t kRawShownBytes = 32;
  // Longer than this is no frame: a framed request of a 1024-byte block, every byte escaped, and
  // a reply read at once both stay below it.
  static constexpr size_t kLongestFrame = 4096;

  // Opens `path` for appending; times count from `started_ms` on `clock`.
  LinkTraceFile(const std::string& path, Clock& clock, uint32_t started_ms);
  bool is_open() const { return out_.is_open(); }

  void Bytes(LinkDirection direction, LinkProtocol protocol,
             std::span<const uint8_t> bytes) override;

  // The line for one write or read at `elapsed_ms`.
  static std::string Line(uint32_t elapsed_ms, LinkDirection direction, LinkProtocol protocol,
                          std::span<const uint8_t> bytes);

 private:
  std::mutex mutex_;
  std::ofstream out_;
  Clock& clock_;
  uint32_t started_ms_;
};

}  // namespace tandor::cli
