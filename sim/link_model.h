// The USB link between host and device: bytes take size / bandwidth to cross, plus a fixed
// latency per transfer, so a transfer on the virtual clock lasts as long as it would on a link of
// that speed.
#pragma once

#include <cstdint>

namespace tandor::sim {

struct LinkModel {
  // Bytes per second; 0 means unlimited (no transfer time).
  uint64_t bandwidth_bytes_per_s = 0;
  uint32_t latency_ms = 0;

  // Milliseconds `bytes` take on the wire, rounded up.
  uint64_t TransferMs(uint64_t bytes) const { return (TransferUs(bytes) + 999) / 1000; }
  // The same in microseconds, so that many small frames do not each round up to a millisecond.
  uint64_t TransferUs(uint64_t bytes) const {
    if (bandwidth_bytes_per_s == 0) return 0;
    return (bytes * 1'000'000 + bandwidth_bytes_per_s - 1) / bandwidth_bytes_per_s;
  }
};

}  // namespace tandor::sim
