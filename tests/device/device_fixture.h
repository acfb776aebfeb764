// A CPacket with the standard command set on a scripted port and a virtual clock; the scripts'
// frames come from link/frame_bytes.h.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "device/command_set.h"
#include "link/frame_bytes.h"
#include "link/packet.h"
#include "platform/testing/scripted_serial_port.h"

namespace tandor::testing {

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
