// The POSIX serial port against a real pseudo-terminal: the test holds the master side, as the
// simulator does.
#include "platform/posix/posix_serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <numeric>
#include <vector>

#include "link/serial.h"
#include "platform/testing/scripted_serial_port.h"
#include "pseudo_terminal.h"

namespace tandor {
namespace {

std::vector<uint8_t> EveryByteValue(size_t count) {
  std::vector<uint8_t> bytes(count);
  for (size_t i = 0; i < count; ++i)
    bytes[i] = static_cast<uint8_t>(i);
  return bytes;
}

// Waits (bounded) until the driver has queued `count` bytes.
size_t WaitForQueued(SerialPort& port, size_t count) {
  for (int i = 0; i < 200 && port.QueuedInput() < count; ++i)
    ::usleep(5000);
  return port.QueuedInput();
}

class PosixSerialPortTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(pty_.slave_path().empty()); }
  PseudoTerminal pty_;
};

TEST_F(PosixSerialPortTest, OpensByComNumberThroughThePortList) {
  FixedPortList ports({{"Other (COM3)", "/nonexistent"},
                       {"TELNOVA Mobile Diag Interface (COM17)", pty_.slave_path()}});
  CSerial serial(std::make_unique<PosixSerialPort>(&ports));
  EXPECT_EQ(serial.OpenPort(17), 1);  // a pseudo-terminal refuses DTR; the port still opens
  EXPECT_EQ(serial.ClosePort(), 1);
  EXPECT_EQ(serial.OpenPortNoDtr(17), 1);
  EXPECT_EQ(serial.ClosePort(), 1);
  EXPECT_EQ(serial.OpenPort(4), 0);  // not listed
  EXPECT_EQ(serial.OpenPort(3), 0);  // listed, but nothing behind it
}

TEST_F(PosixSerialPortTest, MovesEveryByteValueBothWays) {
  PosixSerialPort port;
  ASSERT_TRUE(port.OpenPath(pty_.slave_path()));
  const std::vector<uint8_t> bytes = EveryByteValue(1024);

  EXPECT_EQ(port.Write(bytes), bytes.size());
  EXPECT_EQ(pty_.Receive(bytes.size()), bytes);

  pty_.Send(bytes);
  EXPECT_EQ(WaitForQueued(port, bytes.size()), bytes.size());
  std::vector<uint8_t> received(2048);
  received.resize(port.Read(received));
  EXPECT_EQ(received, bytes);
  EXPECT_EQ(port.QueuedInput(), 0u);
}

TEST_F(PosixSerialPortTest, ReadWithNothingQueuedTimesOutEmpty) {
  PosixSerialPort port;
  ASSERT_TRUE(port.OpenPath(pty_.slave_path()));
  uint8_t buffer[16];
  EXPECT_EQ(port.Read(buffer), 0u);
  EXPECT_FALSE(port.LastOsError().failed());
}

TEST_F(PosixSerialPortTest, ReceivePurgeDiscardsInputButNeverWrittenBytes) {
  PosixSerialPort port;
  ASSERT_TRUE(port.OpenPath(pty_.slave_path()));
  pty_.Send({0x01, 0x02, 0x03});
  ASSERT_EQ(WaitForQueued(port, 3), 3u);
  const std::vector<uint8_t> request = {0x0C, 0x14, 0x3A, 0x7E};
  EXPECT_EQ(port.Write(request), request.size());
  EXPECT_TRUE(port.Purge(kPurgeAll));
  EXPECT_EQ(port.QueuedInput(), 0u);
  EXPECT_EQ(pty_.Receive(request.size()), request);
}

TEST_F(PosixSerialPortTest, WriteToAReaderThatStoppedFailsWithinItsBudgetAndDiscardsTheOutput) {
  PosixSerialPort port;
  ASSERT_TRUE(port.OpenPath(pty_.slave_path()));
  ASSERT_GT(pty_.FillTowardsMaster(), 0u);
  const std::vector<uint8_t> request = {0x0C, 0x14, 0x3A, 0x7E};
  // The budget of a 4-byte write is 508 ms; a write that never returned would stop the suite, so
  // it runs beside the test and is given ten times that.
  auto write = std::async(std::launch::async, [&] { return port.Write(request); });
  ASSERT_EQ(write.wait_for(std::chrono::milliseconds(10 * 508)), std::future_status::ready);
  EXPECT_LT(write.get(), request.size());
  EXPECT_EQ(port.LastOsError().code, ETIMEDOUT);
  // What could not leave was discarded, so the line takes the next request at once.
  EXPECT_EQ(port.Write(request), request.size());
  EXPECT_FALSE(port.LastOsError().failed());
}

TEST_F(PosixSerialPortTest, WaitForInputEndsWithTheFirstBytesOrEmptyAfterItsTimeout) {
  PosixSerialPort port;
  ASSERT_TRUE(port.OpenPath(pty_.slave_path()));
  EXPECT_EQ(port.WaitForInput(5), 0u);
  EXPECT_FALSE(port.LastOsError().failed());
  // Bytes sent while it waits end the wait; the bound is against a wait that blocks for good.
  auto sender = std::async(std::launch::async, [&] {
    ::usleep(20000);
    pty_.Send({0x01, 0x02});
  });
  EXPECT_GE(port.WaitForInput(60000), 1u);
  sender.get();
  EXPECT_EQ(WaitForQueued(port, 2), 2u);
  EXPECT_EQ(port.WaitForInput(60000), 2u);  // queued already: at once
}

TEST_F(PosixSerialPortTest, IsExclusiveAndReopensAfterClose) {
  PosixSerialPort first;
  PosixSerialPort second;
  ASSERT_TRUE(first.OpenPath(pty_.slave_path()));
  EXPECT_FALSE(second.OpenPath(pty_.slave_path()));
  EXPECT_FALSE(second.IsOpen());
  EXPECT_TRUE(second.LastOsError().failed());
  first.Close();
  EXPECT_TRUE(second.OpenPath(pty_.slave_path()));
  second.Close();
  EXPECT_TRUE(first.OpenPath(pty_.slave_path()));
}

TEST_F(PosixSerialPortTest, ClosedPortMovesNothing) {
  PosixSerialPort port;
  const uint8_t byte = 0x7E;
  uint8_t buffer[4];
  EXPECT_EQ(port.Write({&byte, 1}), 0u);
  EXPECT_EQ(port.Read(buffer), 0u);
  EXPECT_EQ(port.QueuedInput(), 0u);
  EXPECT_EQ(port.WaitForInput(5), 0u);
  EXPECT_FALSE(port.Purge(kPurgeAll));
  EXPECT_FALSE(port.RaiseDtr());
}

}  // namespace
}  // namespace tandor
