/*
 * Checks the CRC-16 routines in four ways: the check value of the digits "123456789", the residue
 * left when a body ends with its own CRC, and that pieces chained through Crc16Update match a
 * single pass. It also compares the table code against a bit-at-a-time register for many lengths
 * and starting values. As the chained test shows, Crc16 is the complemented register of
 * Crc16Update started from kCrc16Initial.
 */
#include "link/crc16.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace tandor {
namespace {

std::span<const uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

TEST(Crc16, CheckValueOfTheDigitsOneToNine) {
  EXPECT_EQ(Crc16(AsBytes("123456789")), 0x906E);
}

TEST(Crc16, BodyWithItsOwnCrcLeavesTheGoodResidue) {
  // The CRC 0x906E is appended low byte first, as Frame does, so the update over all eleven bytes
  // lands on the good residue; flipping one bit of a digit must break it.
  std::vector<uint8_t> body = {'1', '2', '3', '4', '5', '6', '7', '8', '9', 0x6E, 0x90};
  EXPECT_EQ(Crc16Update(kCrc16Initial, body), kCrc16GoodResidue);
  EXPECT_TRUE(Crc16Valid(body));
  body[3] ^= 0x01;
  EXPECT_FALSE(Crc16Valid(body));
}

TEST(Crc16, ChainedPiecesEqualOneRun) {
  const auto digits = AsBytes("123456789");
  // Four digits and then the other five must leave the same register as one pass; complementing
  // that register gives the check value.
  const uint16_t chained =
      Crc16Update(Crc16Update(kCrc16Initial, digits.first(4)), digits.subspan(4));
  EXPECT_EQ(static_cast<uint16_t>(~chained), 0x906E);
}

// The register one bit at a time, straight from the polynomial: no table can hide in it.
uint16_t BitwiseCrc16Update(uint16_t crc, std::span<const uint8_t> bytes) {
  // Each byte is XORed into the low end of the register and shifted out one bit at a time, with
  // the reflected polynomial 0x8408 XORed in whenever a one bit falls out.
  for (uint8_t byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & 1) != 0 ? static_cast<uint16_t>((crc >> 1) ^ 0x8408) : crc >> 1;
  }
  return crc;
}

TEST(Crc16, EqualsTheBitwiseRegisterForEveryLengthAndStart) {
  // Lengths around the eight-byte steps, with every byte value at every position of a step.
  std::vector<uint8_t> data(41);
  // i * 37 + 11, wrapped to a byte, gives varied values; lengths 0 to 41 cover five whole
  // eight-byte steps with every remainder, each from three starting registers.
  for (size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<uint8_t>(i * 37 + 11);
  for (size_t length = 0; length <= data.size(); ++length) {
    for (const uint16_t start : {uint16_t{0xFFFF}, uint16_t{0x0000}, uint16_t{0x1234}}) {
      const auto piece = std::span<const uint8_t>(data).first(length);
      EXPECT_EQ(Crc16Update(start, piece), BitwiseCrc16Update(start, piece)) << length;
    }
  }
  std::vector<uint8_t> every_value(256 * 8);
  // Each group of eight counts up from its group number (i = 8..15 gives 1..8), so across 256
  // groups every position of a step sees every byte value.
  for (size_t i = 0; i < every_value.size(); ++i)
    every_value[i] = static_cast<uint8_t>(i / 8 + i % 8);
  EXPECT_EQ(Crc16Update(kCrc16Initial, every_value),
            BitwiseCrc16Update(kCrc16Initial, every_value));
}

TEST(Crc16, TooShortToCarryACrcIsNeverValid) {
  EXPECT_FALSE(Crc16Valid({}));
  // A single byte cannot hold a two-byte CRC, so it is refused whatever its value.
  const uint8_t one = 0xB8;
  EXPECT_FALSE(Crc16Valid({&one, 1}));
}

}  // namespace
}  // namespace tandor
