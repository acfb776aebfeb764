/*
 * Checks HDLC escaping: only 0x7E and 0x7D are escaped, each as 0x7D followed by the byte XOR
 * 0x20. An output buffer that is too small makes either direction return 0, and unescaping gives
 * the body back, also in place. A byte-at-a-time escaper is the reference for flags and escapes at
 * every position of a word.
 */
#include "link/hdlc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace tandor {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(Hdlc, EscapesFlagAndEscapeBytesOnly) {
  // 0x7E becomes 7D 5E and 0x7D becomes 7D 5D, while the plain 0x5E passes unchanged, so five
  // bytes escape to seven.
  const Bytes body = {0x01, 0x7E, 0x7D, 0x5E, 0x20};
  Bytes out(HdlcEscapedCapacity(body.size()));
  const size_t length = HdlcEscape(body, out);
  out.resize(length);
  EXPECT_EQ(out, (Bytes{0x01, 0x7D, 0x5E, 0x7D, 0x5D, 0x5E, 0x20}));

  Bytes back(out.size());
  back.resize(HdlcUnescape(out, back));
  EXPECT_EQ(back, body);
}

// Escaping one byte at a time, for comparison with the word-wise code.
Bytes EscapedByteWise(const Bytes& body) {
  Bytes out;
  for (uint8_t byte : body) {
    if (byte == 0x7E || byte == 0x7D) {
      out.push_back(0x7D);
      out.push_back(static_cast<uint8_t>(byte ^ 0x20));
    } else {
      out.push_back(byte);
    }
  }
  return out;
}

TEST(Hdlc, FlagsAndEscapesAnywhereInAWordAreEscapedAndComeBack) {
  // Bodies of 0 to 40 bytes with a flag or escape byte at every position, also in pairs and runs,
  // into an output of exactly the size needed.
  for (size_t length = 0; length <= 40; ++length) {
    for (size_t special = 0; special <= length; ++special) {
      Bytes body(length);
      for (size_t i = 0; i < length; ++i)
        body[i] = static_cast<uint8_t>(0x41 + i);
      // Even positions get a flag and odd ones an escape, the next byte is a flag to make a pair,
      // and positions from 9 up to the special one become a run of escapes; length 12 with special
      // 11 puts 0x7D at 9, 10 and 11.
      if (special < length) body[special] = special % 2 == 0 ? 0x7E : 0x7D;
      if (special + 1 < length) body[special + 1] = 0x7E;
      if (special > 9) std::fill(body.begin() + 9, body.begin() + special, 0x7D);
      const Bytes expected = EscapedByteWise(body);
      Bytes out(expected.size());
      out.resize(HdlcEscape(body, out));
      ASSERT_EQ(out, expected) << length << " " << special;
      if (!expected.empty()) {
        // One byte short of the exact escaped size must make HdlcEscape return 0 rather than a
        // partial frame.
        Bytes small(expected.size() - 1);
        EXPECT_EQ(HdlcEscape(body, small), 0u) << length << " " << special;
      }
      Bytes back = out;
      // Unescaping into the same buffer works because the output is never longer than its input.
      back.resize(HdlcUnescape(back, back));
      EXPECT_EQ(back, body) << length << " " << special;
    }
  }
}

TEST(Hdlc, RefusesOutputThatIsTooSmall) {
  const Bytes body = {0x7E, 0x7E};
  // Two flags escape to four bytes, so three are refused; three plain bytes unescape to three, so
  // two are refused.
  Bytes out(3);
  EXPECT_EQ(HdlcEscape(body, out), 0u);
  const Bytes escaped = {0x01, 0x02, 0x03};
  Bytes small(2);
  EXPECT_EQ(HdlcUnescape(escaped, small), 0u);
}

TEST(Hdlc, UnescapesInPlaceAndDropsALoneTrailingEscape) {
  // The final 0x7D has no byte after it to restore, so only the unescaped flag and 0x41 remain.
  Bytes bytes = {0x7D, 0x5E, 0x41, 0x7D};
  const size_t length = HdlcUnescape(bytes, bytes);
  bytes.resize(length);
  EXPECT_EQ(bytes, (Bytes{0x7E, 0x41}));
}

}  // namespace
}  // namespace tandor
