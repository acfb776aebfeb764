// A CPacket on a scripted port and a virtual clock, with a stand-in codec that sends the first
// `body_length` bytes of CommandRecord as the body and accepts every checked reply.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "link/packet.h"
#include "platform/testing/scripted_serial_port.h"

namespace tandor::testing {

class PassThroughCodec final : public ProtocolCodec {
 public:
  bool BuildRequest(CPacket& packet, uint8_t trailing_byte) const override {
    last_trailing_byte = trailing_byte;
    return packet.AppendRequest(packet.CommandRecord().first(body_length));
  }
  bool ParseResponse(CPacket&) const override {
    ++parse_calls;
    return accept;
  }
  std::string ErrorText(uint32_t code) const override {
    return code == 18 ? "Out of space" : "some error";
  }

  size_t body_length = 1;
  bool accept = true;
  mutable int parse_calls = 0;
  mutable int last_trailing_byte = -1;
};

class PacketTest : public ::testing::Test {
 protected:
  PacketTest() {
    auto port = std::make_unique<ScriptedSerialPort>(clock_);
    port_ = port.get();
    packet_ =
        std::make_unique<CPacket>(std::move(port), clock_, CommandSet{&codec_, &codec_, &codec_});
    packet_->OpenPort(3);
  }

  // Prepares a command whose body is `body`, as the command operations do.
  void Command(PacketMode mode, const Bytes& body) {
    packet_->ClearRequest();
    packet_->SetMode(mode);
    std::copy(body.begin(), body.end(), packet_->CommandRecord().begin());
    codec_.body_length = body.size();
  }

  void ExpectScriptFollowed() {
    EXPECT_TRUE(port_->mismatches().empty()) << port_->mismatches().front();
  }

  VirtualClock clock_;
  PassThroughCodec codec_;
  ScriptedSerialPort* port_ = nullptr;
  std::unique_ptr<CPacket> packet_;
};

}  // namespace tandor::testing
