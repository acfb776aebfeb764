// The program's own resources, embedded by tandor_embed_resources() in tests/platform: a table on
// POSIX, an executable resource of type UPGRADEVERSION on Windows. The same expectations hold for
// both.
#include "platform/resources.h"

#include <gtest/gtest.h>

#include <vector>

namespace tandor {
namespace {

constexpr int kEveryByteValue = 901;  // data/every_byte_value.bin: 0..255, three times
constexpr int kEmpty = 902;           // data/empty.bin

TEST(Resources, ReadsBackByteIdentical) {
  const auto bytes = ProgramResources().Find(kEveryByteValue);
  ASSERT_TRUE(bytes.has_value());
  std::vector<uint8_t> expected;
  for (int round = 0; round < 3; ++round) {
    for (int value = 0; value < 256; ++value)
      expected.push_back(static_cast<uint8_t>(value));
  }
  EXPECT_EQ(std::vector<uint8_t>(bytes->begin(), bytes->end()), expected);
}

TEST(Resources, EmptyResourceIsFoundAndAMissingOneIsNot) {
  const auto empty = ProgramResources().Find(kEmpty);
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
  EXPECT_FALSE(ProgramResources().Find(903).has_value());
  EXPECT_FALSE(ProgramResources().Find(0).has_value());
}

}  // namespace
}  // namespace tandor
