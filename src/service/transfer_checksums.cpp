#include "service/transfer_checksums.h"

#include "link/crc16.h"

#include <array>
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
  // Independent sums let the compiler keep several additions in flight: eight of them fill two
  // 128-bit vectors, which measured about twice as fast as four and above a memory copy. Addition
  // modulo 2^32 gives the same total in any order.
  constexpr size_t kLanes = 8;
  std::array<uint32_t, kLanes> sums{};
  size_t word = 0;
  for (; word + kLanes <= words; word += kLanes) {
    for (size_t lane = 0; lane < kLanes; ++lane)
      sums[lane] += LoadLe32(bytes + 4 * (word + lane));
  }
  uint32_t sum = 0;
  for (const uint32_t lane_sum : sums)
    sum += lane_sum;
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
