// The check values of the raw image transfers: CHECKSUMDL guards each 128 KiB block with a 32-bit
// additive checksum, HIGHSPEED_MDM each chunk of up to 32 MiB with the link's CRC-16/X.25. Both run
// over every byte of an image, so they are written for speed: the checksum adds whole words, and
// the CRC is the link's own register, which takes eight bytes per step.
#pragma once

#include <cstdint>
#include <span>

namespace tandor {

// Sum modulo 2^32 of `block` read as little-endian 32-bit words; a final partial word (1 to 3
// bytes) is taken zero-extended.
uint32_t AdditiveChecksum32(std::span<const uint8_t> block);

// Runs the CRC-16/X.25 register over `bytes` from `crc` (no final complement), like Crc16Update.
uint16_t ChunkCrcUpdate(uint16_t crc, std::span<const uint8_t> bytes);

// The CRC of a chunk read piece by piece: Add every piece in order, then Value (the complemented
// register, sent low byte first).
class ChunkCrc {
 public:
  void Add(std::span<const uint8_t> piece) { register_ = ChunkCrcUpdate(register_, piece); }
  uint16_t Value() const { return static_cast<uint16_t>(~register_); }

 private:
  uint16_t register_ = 0xFFFF;
};

}  // namespace tandor
