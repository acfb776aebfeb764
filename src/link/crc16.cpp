#include "link/crc16.h"

#include <array>
#include <bit>
#include <cstring>

namespace tandor {
namespace {

constexpr uint16_t kReflectedPolynomial = 0x8408;
// Bytes folded in per step. Every byte of an image passes through this register (the frames of
// the framed transfers, the chunks of HIGHSPEED_MDM), so it takes sixteen bytes per step with
// sixteen independent table lookups instead of one dependent lookup per byte (8 KiB of tables).
constexpr size_t kSlices = 16;

using SliceTables = std::array<std::array<uint16_t, 256>, kSlices>;

// Table 0 is the classic byte-at-a-time table; table k gives the register change of one byte
// followed by k zero bytes.
constexpr SliceTables MakeSliceTables() {
  SliceTables tables{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    uint16_t value = static_cast<uint16_t>(byte);
    for (int bit = 0; bit < 8; ++bit) {
      value = (value & 1) != 0 ? static_cast<uint16_t>((value >> 1) ^ kReflectedPolynomial)
                               : static_cast<uint16_t>(value >> 1);
    }
    tables[0][byte] = value;
  }
  for (size_t slice = 1; slice < kSlices; ++slice) {
    for (unsigned byte = 0; byte < 256; ++byte) {
      const uint16_t previous = tables[slice - 1][byte];
      tables[slice][byte] = static_cast<uint16_t>((previous >> 8) ^ tables[0][previous & 0xFF]);
    }
  }
  return tables;
}

constexpr SliceTables kTables = MakeSliceTables();
static_assert(kTables[0][1] == 0x1189);

uint64_t LoadLe64(const uint8_t* bytes) {
  uint64_t value;
  std::memcpy(&value, bytes, sizeof value);
  if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap64(value);
  return value;
}

}  // namespace

uint16_t Crc16Update(uint16_t crc, std::span<const uint8_t> bytes) {
  const uint8_t* at = bytes.data();
  size_t left = bytes.size();
  // Byte k of a step needs table (15 - k): the register change of that byte followed by the
  // bytes after it in the step.
  const auto fold = [](uint64_t word, size_t first_table) {
    uint16_t sum = 0;
    for (size_t k = 0; k < 8; ++k)
      sum ^= kTables[first_table - k][(word >> (8 * k)) & 0xFF];
    return sum;
  };
  for (; left >= kSlices; left -= kSlices, at += kSlices) {
    const uint64_t low = LoadLe64(at) ^ crc;
    const uint64_t high = LoadLe64(at + 8);
    crc = static_cast<uint16_t>(fold(low, 15) ^ fold(high, 7));
  }
  for (; left > 0; --left, ++at)
    crc = static_cast<uint16_t>((crc >> 8) ^ kTables[0][(crc ^ *at) & 0xFF]);
  return crc;
}

}  // namespace tandor
