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
  std::vector<uint8_t> body = {'1', '2', '3', '4', '5', '6', '7', '8', '9', 0x6E, 0x90};
  EXPECT_EQ(Crc16Update(kCrc16Initial, body), kCrc16GoodResidue);
  EXPECT_TRUE(Crc16Valid(body));
  body[3] ^= 0x01;
  EXPECT_FALSE(Crc16Valid(body));
}

TEST(Crc16, ChainedPiecesEqualOneRun) {
  const auto digits = AsBytes("123456789");
  const uint16_t chained =
      Crc16Update(Crc16Update(kCrc16Initial, digits.first(4)), digits.subspan(4));
  EXPECT_EQ(static_cast<uint16_t>(~chained), 0x906E);
}

TEST(Crc16, TooShortToCarryACrcIsNeverValid) {
  EXPECT_FALSE(Crc16Valid({}));
  const uint8_t one = 0xB8;
  EXPECT_FALSE(Crc16Valid({&one, 1}));
}

}  // namespace
}  // namespace tandor
