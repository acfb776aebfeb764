// The HDLC-like byte stuffing of the device link: frames end (and in the download protocols also
// begin) with kFlag; inside a frame every kFlag and kEscape byte travels as kEscape followed by the
// byte XOR kEscapeXor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tandor {

inline constexpr uint8_t kHdlcFlag = 0x7E;
inline constexpr uint8_t kHdlcEscape = 0x7D;
inline constexpr uint8_t kHdlcEscapeXor = 0x20;

inline constexpr bool HdlcNeedsEscape(uint8_t byte) {
  return byte == kHdlcFlag || byte == kHdlcEscape;
}

// The most bytes `body_size` bytes can take once escaped.
inline constexpr size_t HdlcEscapedCapacity(size_t body_size) {
  return 2 * body_size;
}

// Escapes `body` into `out`. Returns the bytes written, or 0 when `out` is too small (an empty
// body also gives 0).
size_t HdlcEscape(std::span<const uint8_t> body, std::span<uint8_t> out);

// Removes the escaping of `escaped` into `out` (which may be the same memory: the output never
// runs ahead of the input). A trailing lone kEscape is dropped. Returns the bytes written, or 0
// when `out` is too small.
size_t HdlcUnescape(std::span<const uint8_t> escaped, std::span<uint8_t> out);

}  // namespace tandor
