// A CPacket with the standard command set on a scripted port and a virtual clock, and the framing
// of hand-written bodies for scripts. Framing uses the link layer's CRC and escaping (tested on
// their own in tests/link); what a command puts inside the frame is always written out by hand.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "device/command_set.h"
#include "link/crc16.h"
#include "link/hdlc.h"
#include "link/packet.h"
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

class DeviceTest : public ::testing::Test {
 protected:
  DeviceTest() {
    auto port = std::make_unique<ScriptedSerialPort>(clock_);
    port_ = port.get();
    packet_ = std::make_unique<CPacket>(std::move(port), clock_, StandardCommandSet());
    packet_->OpenPort(3);
  }

  void ExpectScriptFollowed() {
    EXPECT_TRUE(port_->mismatches().empty()) << port_->mismatches().front();
    EXPECT_TRUE(port_->ScriptDone());
  }

  VirtualClock clock_;
  ScriptedSerialPort* port_ = nullptr;
  std::unique_ptr<CPacket> packet_;
};

}  // namespace tandor::testing
