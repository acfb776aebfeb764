// Streaming replies as the device sends them, for the tests of the raw reads.
#pragma once

#include "link/frame_bytes.h"

namespace tandor::testing {

// A block-written reply (0x08) for `address`.
inline Bytes AckFrame(uint32_t address) {
  return FlagFrame({0x08, static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8),
                    static_cast<uint8_t>(address >> 16), static_cast<uint8_t>(address >> 24)});
}

}  // namespace tandor::testing
