/*
 * Checks CSerial's open, close and byte-moving calls against a ScriptedSerialPort that records
 * what was done to the line. Each test gets a fresh fixture. The port is handed to CSerial to own,
 * while the fixture keeps a plain pointer to read back opens, DTR, purges and writes. OpenPort
 * reports 1 on success and 0 on failure.
 */
#include "link/serial.h"

#include <gtest/gtest.h>

#include "platform/testing/scripted_serial_port.h"
#include "trace_capture.h"

namespace tandor {
namespace {

class SerialTest : public ::testing::Test {
 protected:
  SerialTest() {
    auto port = std::make_unique<ScriptedSerialPort>(clock_);
    // The pointer is taken before the move. Once CSerial owns the port, this pointer is the
    // fixture's only way to reach it.
    port_ = port.get();
    serial_ = std::make_unique<CSerial>(std::move(port));
  }

  // Declared first so it is built before, and destroyed after, the port that was given it.
  VirtualClock clock_;
  ScriptedSerialPort* port_ = nullptr;
  std::unique_ptr<CSerial> serial_;
};

TEST_F(SerialTest, OpenPortRaisesDtrAndPurgesBothWays) {
  EXPECT_EQ(serial_->OpenPort(12), 1);
  EXPECT_TRUE(serial_->IsOpen());
  EXPECT_EQ(port_->opened_com_number(), 12);
  EXPECT_TRUE(port_->dtr_raised());
  EXPECT_EQ(port_->purges(), std::vector<uint32_t>{kPurgeAll});
}

TEST_F(SerialTest, OpenPortNoDtrPurgesOnlyTheTransmitSide) {
  EXPECT_EQ(serial_->OpenPortNoDtr(7), 1);
  EXPECT_FALSE(port_->dtr_raised());
  EXPECT_EQ(port_->purges(), std::vector<uint32_t>{kPurgeTxAbort | kPurgeTxClear});
}

TEST_F(SerialTest, OpeningAnOpenPortChangesNothing) {
  ASSERT_EQ(serial_->OpenPort(7), 1);
  // A second open with another number still returns 1, but nothing is reopened or purged. The port
  // stays on COM7 with its one purge.
  EXPECT_EQ(serial_->OpenPort(9), 1);
  EXPECT_EQ(port_->open_count(), 1);
  EXPECT_EQ(port_->opened_com_number(), 7);
  EXPECT_EQ(port_->purges().size(), 1u);
}

TEST_F(SerialTest, LineWithoutDtrStillOpens) {
  port_->SetDtrSupported(false);
  EXPECT_EQ(serial_->OpenPort(7), 1);
  EXPECT_TRUE(serial_->IsOpen());
}

TEST_F(SerialTest, FailedOpenLeavesThePortClosedAndCanBeRetried) {
  port_->SetOpenResult(false);
  // TraceOf captures what the call logs. The rfind at position 0 tests that the message starts
  // with the port's name.
  const std::string trace = testing::TraceOf([&] { EXPECT_EQ(serial_->OpenPort(7), 0); });
  EXPECT_EQ(trace.rfind("Cannot open COM7 (open failed: ", 0), 0u) << trace;
  EXPECT_FALSE(serial_->IsOpen());
  port_->SetOpenResult(true);
  EXPECT_EQ(serial_->OpenPort(8), 1);
  EXPECT_EQ(port_->opened_com_number(), 8);
}

TEST_F(SerialTest, CloseIsAlwaysOneAndTouchesAClosedPortNot) {
  // Closing a port that was never opened still returns 1 and purges nothing.
  EXPECT_EQ(serial_->ClosePort(), 1);
  EXPECT_TRUE(port_->purges().empty());
  ASSERT_EQ(serial_->OpenPort(7), 1);
  EXPECT_EQ(serial_->ClosePort(), 1);
  EXPECT_FALSE(serial_->IsOpen());
  EXPECT_FALSE(port_->IsOpen());
  EXPECT_EQ(port_->purges().back(), kPurgeAll);
}

TEST_F(SerialTest, ByteMovesOnAClosedPortCountAsZero) {
  const uint8_t byte = 0x01;
  uint8_t buffer[4];
  // A byte waiting on the closed port is neither counted as queued nor read.
  port_->Deliver({0x01});
  EXPECT_EQ(serial_->PortWrite({&byte, 1}), 0u);
  EXPECT_EQ(serial_->PortRead(buffer), 0u);
  EXPECT_EQ(serial_->PortQueuedInput(), 0u);
  EXPECT_FALSE(serial_->PortPurge(kPurgeAll));
  EXPECT_TRUE(port_->writes().empty());
}

}  // namespace
}  // namespace tandor
