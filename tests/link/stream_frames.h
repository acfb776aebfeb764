// Streaming replies as the device sends them, for the tests of the raw reads.
#pragma once

#include <initializer_list>
#include <span>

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

// A frame around `body` with its CRC, escaped, between its two flags.
inline Bytes StreamFrame(Bytes body) {
  const uint16_t crc = Crc16(body);
  body.push_back(static_cast<uint8_t>(crc & 0xFF));
  body.push_back(static_cast<uint8_t>(crc >> 8));
  Bytes frame(2 * body.size() + 2);
  frame[0] = 0x7E;
  const size_t length = HdlcEscape(body, std::span(frame).subspan(1));
  frame.resize(length + 2);
  frame.back() = 0x7E;
  return frame;
}

// A block-written reply (0x08) for `address`.
inline Bytes AckFrame(uint32_t address) {
  return StreamFrame({0x08, static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8),
                      static_cast<uint8_t>(address >> 16), static_cast<uint8_t>(address >> 24)});
}

}  // namespace tandor::testing
