// The USB link between host and device: bytes take size / bandwidth to cross, and a reply starts a
// fixed latency after its request arrived, so a transfer on the virtual clock lasts as long as it
// would on a link of that speed.
#pragma once

#include <cstdint>

namespace tandor::sim {

struct LinkModel {
  // Bytes per second; 0 means unlimited (no transfer time).
  uint64_t bandwidth_bytes_per_s = 0;
  // From a request's arrival to the start of its reply on the wire, in microseconds (USB 2.0
  // high speed: a few hundred).
  uint32_t latency_us = 0;

  // Microseconds `bytes` take on the wire, rounded up.
  uint64_t TransferUs(uint64_t bytes) const {
    if (bandwidth_bytes_per_s == 0) return 0;
    return (bytes * 1'000'000 + bandwidth_bytes_per_s - 1) / bandwidth_bytes_per_s;
  }
};

}  // namespace tandor::sim
