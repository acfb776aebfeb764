/*
 * Checks the transfer checksums against plain references. AdditiveChecksum32 is compared with a
 * word-by-word little-endian sum over each start alignment and a range of lengths. ChunkCrc is
 * compared with the link's byte-wise Crc16, however the data is cut into pieces. Random data comes
 * from fixed seeds, so every run sees the same bytes.
 */
#include "service/transfer_checksums.h"

#include <gtest/gtest.h>

#include <random>
#include <string_view>
#include <vector>

#include "link/crc16.h"

namespace tandor::testing {
namespace {

std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(size);
  for (uint8_t& byte : bytes)
    byte = static_cast<uint8_t>(random());
  return bytes;
}

// The sum as written down: word by word, little-endian, the tail zero-extended.
uint32_t ReferenceSum(std::span<const uint8_t> bytes) {
  uint32_t sum = 0;
  // A short tail ends the inner loop early: for five bytes the second word is just 0x05.
  for (size_t at = 0; at < bytes.size(); at += 4) {
    uint32_t word = 0;
    for (size_t k = 0; k < 4 && at + k < bytes.size(); ++k)
      word |= uint32_t{bytes[at + k]} << (8 * k);
    sum += word;
  }
  return sum;
}

TEST(AdditiveChecksum32, AddsLittleEndianWordsAndZeroExtendsTheTail) {
  EXPECT_EQ(AdditiveChecksum32({}), 0u);
  const uint8_t five[] = {1, 2, 3, 4, 5};
  EXPECT_EQ(AdditiveChecksum32(five), 0x04030201u + 0x05u);
  const uint8_t seven[] = {0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x02, 0x03};
  EXPECT_EQ(AdditiveChecksum32(seven), 0x00030201u - 1u);  // wraps modulo 2^32
}

TEST(AdditiveChecksum32, MatchesTheWordByWordSumForEveryLengthAndAlignment) {
  // The 16 spare bytes let each start from 0 to 3 still take the full 0x20000 length.
  const std::vector<uint8_t> bytes = RandomBytes(0x20000 + 16, 7);
  for (size_t start = 0; start < 4; ++start) {
    for (size_t length : {0u, 1u, 2u, 3u, 4u, 5u, 15u, 16u, 17u, 31u, 33u, 39u, 67u, 0x20000u}) {
      const auto block = std::span(bytes).subspan(start, length);
      EXPECT_EQ(AdditiveChecksum32(block), ReferenceSum(block)) << start << "+" << length;
    }
  }
}

TEST(ChunkCrc, GivesTheCheckValueOfTheLinkCrc) {
  constexpr std::string_view kDigits = "123456789";
  ChunkCrc crc;
  crc.Add({reinterpret_cast<const uint8_t*>(kDigits.data()), kDigits.size()});
  EXPECT_EQ(crc.Value(), 0x906E);
}

TEST(ChunkCrc, PiecesOfAnySizeGiveTheByteWiseRegister) {
  const std::vector<uint8_t> bytes = RandomBytes(0x30000 + 13, 11);
  for (size_t piece : {1u, 3u, 7u, 8u, 9u, 1000u, 0x20000u}) {
    ChunkCrc crc;
    // std::min cuts the last piece to what remains, so no piece runs past the end.
    for (size_t at = 0; at < bytes.size(); at += piece)
      crc.Add(std::span(bytes).subspan(at, std::min(piece, bytes.size() - at)));
    EXPECT_EQ(crc.Value(), Crc16(bytes)) << piece;
  }
  // Starting at offset 1 from register 0x1234 checks the update form mid-run on unaligned heads of
  // up to 39 bytes.
  for (size_t length = 0; length < 40; ++length) {
    const auto head = std::span(bytes).subspan(1, length);
    EXPECT_EQ(ChunkCrcUpdate(0x1234, head), Crc16Update(0x1234, head)) << length;
  }
}

}  // namespace
}  // namespace tandor::testing
