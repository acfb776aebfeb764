#include "service/transfer_checksums.h"

#include <array>
#include <bit>
#include <cstring>

namespace tandor {
namespace {

constexpr uint16_t kReflectedPolynomial = 0x8408;
constexpr size_t kSlices = 8;

using SliceTables = std::array<std::array<uint16_t, 256>, kSlices>;

// Table k gives the register change of one byte followed by k zero bytes, so eight bytes can be
// folded in with eight independent lookups.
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

uint32_t LoadLe32(const uint8_t* bytes) {
  uint32_t value;
  std::memcpy(&value, bytes, sizeof value);
  if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap32(value);
  return value;
}

}  // namespace

uint32_t AdditiveChecksum32(std::span<const uint8_t> block) {
  const uint8_t* bytes = block.data();
  const size_t words = block.size() / 4;
  // Four independent sums let the compiler keep several additions in flight (or vectorise them);
  // addition modulo 2^32 gives the same total in any order.
  uint32_t sums[4] = {0, 0, 0, 0};
  size_t word = 0;
  for (; word + 4 <= words; word += 4) {
    for (size_t lane = 0; lane < 4; ++lane)
      sums[lane] += LoadLe32(bytes + 4 * (word + lane));
  }
  uint32_t sum = sums[0] + sums[1] + sums[2] + sums[3];
  for (; word < words; ++word)
    sum += LoadLe32(bytes + 4 * word);
  uint32_t tail = 0;
  for (size_t at = 4 * words; at < block.size(); ++at)
    tail |= uint32_t{bytes[at]} << (8 * (at - 4 * words));
  return sum + tail;
}

uint16_t ChunkCrcUpdate(uint16_t crc, std::span<const uint8_t> bytes) {
  const uint8_t* at = bytes.data();
  size_t left = bytes.size();
  for (; left >= kSlices; left -= kSlices, at += kSlices) {
    const uint64_t word = LoadLe64(at) ^ crc;
    crc = static_cast<uint16_t>(kTables[7][word & 0xFF] ^ kTables[6][(word >> 8) & 0xFF] ^
                                kTables[5][(word >> 16) & 0xFF] ^ kTables[4][(word >> 24) & 0xFF] ^
                                kTables[3][(word >> 32) & 0xFF] ^ kTables[2][(word >> 40) & 0xFF] ^
                                kTables[1][(word >> 48) & 0xFF] ^ kTables[0][word >> 56]);
  }
  for (; left > 0; --left, ++at)
    crc = static_cast<uint16_t>((crc >> 8) ^ kTables[0][(crc ^ *at) & 0xFF]);
  return crc;
}

}  // namespace tandor
