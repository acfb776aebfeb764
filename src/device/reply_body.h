// The checked reply of the last exchange without its CRC: what decoders and operations read.
#pragma once

#include <cstdint>
#include <span>

#include "link/packet.h"

namespace tandor {

inline std::span<const uint8_t> ReplyBody(const CPacket& packet) {
  const std::span<const uint8_t> frame = packet.Response();
  return frame.size() >= 2 ? frame.first(frame.size() - 2) : frame.first(0);
}

}  // namespace tandor
