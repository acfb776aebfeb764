// CRC-16/X.25, the frame check sequence of HDLC (ISO/IEC 13239, RFC 1662) and of every framed
// packet on the device link: reflected polynomial 0x8408, initial value 0xFFFF, result
// complemented and sent low byte first. Check value over "123456789": 0x906E. A received body
// with its two CRC bytes is intact when the register run over all of it ends at kCrc16GoodResidue.
#pragma once

#include <cstdint>
#include <span>

namespace tandor {

inline constexpr uint16_t kCrc16Initial = 0xFFFF;
inline constexpr uint16_t kCrc16GoodResidue = 0xF0B8;

// Runs the register over `bytes` from `crc` (no final complement): chain calls over pieces. Every
// byte of an image passes through it, so it folds in sixteen bytes per step (slicing tables).
uint16_t Crc16Update(uint16_t crc, std::span<const uint8_t> bytes);

// The frame check value of `bytes`: the register from kCrc16Initial, complemented.
inline uint16_t Crc16(std::span<const uint8_t> bytes) {
  return static_cast<uint16_t>(~Crc16Update(kCrc16Initial, bytes));
}

// True when `bytes` ends with its own correct CRC (low byte first).
inline bool Crc16Valid(std::span<const uint8_t> bytes) {
  return bytes.size() >= 2 && Crc16Update(kCrc16Initial, bytes) == kCrc16GoodResidue;
}

}  // namespace tandor
