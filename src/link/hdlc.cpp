#include "link/hdlc.h"

namespace tandor {

size_t HdlcEscape(std::span<const uint8_t> body, std::span<uint8_t> out) {
  size_t written = 0;
  for (uint8_t byte : body) {
    const bool escape = HdlcNeedsEscape(byte);
    if (written + (escape ? 2 : 1) > out.size()) return 0;
    if (escape) {
      out[written++] = kHdlcEscape;
      out[written++] = static_cast<uint8_t>(byte ^ kHdlcEscapeXor);
    } else {
      out[written++] = byte;
    }
  }
  return written;
}

size_t HdlcUnescape(std::span<const uint8_t> escaped, std::span<uint8_t> out) {
  size_t written = 0;
  for (size_t i = 0; i < escaped.size(); ++i) {
    uint8_t byte = escaped[i];
    if (byte == kHdlcEscape) {
      if (i + 1 == escaped.size()) break;
      byte = static_cast<uint8_t>(escaped[++i] ^ kHdlcEscapeXor);
    }
    if (written == out.size()) return 0;
    out[written++] = byte;
  }
  return written;
}

}  // namespace tandor
