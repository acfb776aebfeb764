// Frames built by hand for the scripts of the link and device tests: a body with its CRC,
// escaped, between its flags. Framing uses the link layer's CRC and escaping (tested on their own);
// what goes inside the frame is always written out by the test.
#pragma once

#include <initializer_list>
#include <span>
#include <utility>

#include "link/crc16.h"
#include "link/hdlc.h"
#include "platform/testing/scripted_serial_port.h"

namespace tandor::testing {

inline Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

// `body` with its CRC, escaped, and the closing flag; with a leading flag for DMSS and streaming.
inline Bytes Frame(Bytes body, bool leading_flag) {
  const uint16_t crc = Crc16(body);
  body.push_back(static_cast<uint8_t>(crc & 0xFF));
  body.push_back(static_cast<uint8_t>(crc >> 8));
  Bytes frame(2 * body.size() + 2);
  size_t length = 0;
  if (leading_flag) frame[length++] = kHdlcFlag;
  length += HdlcEscape(body, std::span(frame).subspan(length));
  frame[length++] = kHdlcFlag;
  frame.resize(length);
  return frame;
}

inline Bytes DiagFrame(Bytes body) {
  return Frame(std::move(body), false);
}
inline Bytes FlagFrame(Bytes body) {
  return Frame(std::move(body), true);
}

}  // namespace tandor::testing
