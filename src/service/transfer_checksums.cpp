#include "service/transfer_checksums.h"

#include "link/crc16.h"

#include <bit>
#include <cstring>

namespace tandor {
namespace {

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
  return Crc16Update(crc, bytes);
}

}  // namespace tandor
