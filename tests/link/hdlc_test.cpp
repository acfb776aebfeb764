#include "link/hdlc.h"

#include <gtest/gtest.h>

#include <vector>

namespace tandor {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(Hdlc, EscapesFlagAndEscapeBytesOnly) {
  const Bytes body = {0x01, 0x7E, 0x7D, 0x5E, 0x20};
  Bytes out(HdlcEscapedCapacity(body.size()));
  const size_t length = HdlcEscape(body, out);
  out.resize(length);
  EXPECT_EQ(out, (Bytes{0x01, 0x7D, 0x5E, 0x7D, 0x5D, 0x5E, 0x20}));

  Bytes back(out.size());
  back.resize(HdlcUnescape(out, back));
  EXPECT_EQ(back, body);
}

TEST(Hdlc, RefusesOutputThatIsTooSmall) {
  const Bytes body = {0x7E, 0x7E};
  Bytes out(3);
  EXPECT_EQ(HdlcEscape(body, out), 0u);
  const Bytes escaped = {0x01, 0x02, 0x03};
  Bytes small(2);
  EXPECT_EQ(HdlcUnescape(escaped, small), 0u);
}

TEST(Hdlc, UnescapesInPlaceAndDropsALoneTrailingEscape) {
  Bytes bytes = {0x7D, 0x5E, 0x41, 0x7D};
  const size_t length = HdlcUnescape(bytes, bytes);
  bytes.resize(length);
  EXPECT_EQ(bytes, (Bytes{0x7E, 0x41}));
}

}  // namespace
}  // namespace tandor
