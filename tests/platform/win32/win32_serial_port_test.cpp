// The Win32 serial port against two pseudo-terminals joined by socat and mapped as Wine COM
// ports (pty_ports.sh): the port under test has a two-digit number, its peer plays the device.
// A pseudo-terminal has no modem lines, so DTR is refused (error 50) and the port works on.
#include "platform/win32/win32_serial_port.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "link/serial.h"
#include "platform/win32/wine.h"

namespace tandor {
namespace {

constexpr int kPort = TANDOR_TEST_COM_PORT;
constexpr int kPeerPort = TANDOR_TEST_PEER_COM_PORT;

std::vector<uint8_t> EveryByteValue(size_t count) {
  std::vector<uint8_t> bytes(count);
  for (size_t i = 0; i < count; ++i)
    bytes[i] = static_cast<uint8_t>(i);
  return bytes;
}

// Waits (bounded, 2 s) until the driver has queued `count` bytes.
size_t WaitForQueued(SerialPort& port, size_t count) {
  for (int i = 0; i < 400 && port.QueuedInput() < count; ++i)
    ::Sleep(5);
  return port.QueuedInput();
}

// Reads until `count` bytes came or the reads stop bringing any.
std::vector<uint8_t> ReadAll(SerialPort& port, size_t count) {
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> chunk(4096);
  for (int idle = 0; bytes.size() < count && idle < 50;) {
    const size_t got = port.Read(chunk);
    idle = got == 0 ? idle + 1 : 0;
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<ptrdiff_t>(got));
  }
  return bytes;
}

class Win32SerialPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(peer_.Open(kPeerPort)) << peer_.LastOsError().Describe();
    peer_.Purge(kPurgeAll);
  }

  Win32SerialPort peer_;
};

TEST_F(Win32SerialPortTest, OpenAppliesTheLinkSettings) {
  Win32SerialPort port;
  ASSERT_TRUE(port.Open(kPort)) << port.LastOsError().Describe();

  DCB line{};
  line.DCBlength = sizeof line;
  ASSERT_TRUE(::GetCommState(port.native_handle(), &line));
  EXPECT_EQ(line.BaudRate, 115200u);
  EXPECT_EQ(line.ByteSize, 8);
  EXPECT_EQ(line.Parity, NOPARITY);
  EXPECT_EQ(line.StopBits, ONESTOPBIT);

  COMMTIMEOUTS timeouts{};
  ASSERT_TRUE(::GetCommTimeouts(port.native_handle(), &timeouts));
  EXPECT_EQ(timeouts.ReadIntervalTimeout, 0u);
  EXPECT_EQ(timeouts.ReadTotalTimeoutMultiplier, 0u);
  EXPECT_EQ(timeouts.ReadTotalTimeoutConstant, 30u);
  EXPECT_EQ(timeouts.WriteTotalTimeoutMultiplier, 2u);
  EXPECT_EQ(timeouts.WriteTotalTimeoutConstant, 500u);

  DWORD mask = 0;
  ASSERT_TRUE(::GetCommMask(port.native_handle(), &mask));
  EXPECT_EQ(mask, 0x78u);
}

TEST_F(Win32SerialPortTest, LinkOpensAlthoughThePseudoTerminalRefusesDtr) {
  auto port = std::make_unique<Win32SerialPort>();
  Win32SerialPort* raw = port.get();
  CSerial serial(std::move(port));
  EXPECT_EQ(serial.OpenPort(kPort), 1);
  EXPECT_TRUE(raw->IsOpen());
  EXPECT_EQ(serial.ClosePort(), 1);
  EXPECT_FALSE(raw->IsOpen());
  EXPECT_EQ(serial.OpenPortNoDtr(kPort), 1);
}

TEST_F(Win32SerialPortTest, MovesEveryByteValueBothWays) {
  Win32SerialPort port;
  ASSERT_TRUE(port.Open(kPort));
  const std::vector<uint8_t> bytes = EveryByteValue(1024);

  EXPECT_EQ(port.Write(bytes), bytes.size());
  EXPECT_EQ(ReadAll(peer_, bytes.size()), bytes);

  ASSERT_EQ(peer_.Write(bytes), bytes.size());
  EXPECT_EQ(WaitForQueued(port, bytes.size()), bytes.size());
  std::vector<uint8_t> received(2048);
  received.resize(port.Read(received));
  EXPECT_EQ(received, bytes);
  EXPECT_EQ(port.QueuedInput(), 0u);
}

TEST_F(Win32SerialPortTest, ReadWithNothingQueuedEndsEmptyAfterTheTimeout) {
  Win32SerialPort port;
  ASSERT_TRUE(port.Open(kPort));
  uint8_t buffer[16];
  const DWORD start = ::GetTickCount();
  EXPECT_EQ(port.Read(buffer), 0u);
  // A bound against a read that blocks, not a measure of speed: the timeout is 30 ms.
  EXPECT_LT(::GetTickCount() - start, 5000u);
  EXPECT_FALSE(port.LastOsError().failed());
}

TEST_F(Win32SerialPortTest, ReadTakesQueuedBytesWithoutWaitingForMore) {
  Win32SerialPort port;
  ASSERT_TRUE(port.Open(kPort));
  // With a read timeout of a minute, a read that asked for more than is queued would sit out
  // the whole minute.
  COMMTIMEOUTS slow{0, 0, 60000, 2, 500};
  ASSERT_TRUE(::SetCommTimeouts(port.native_handle(), &slow));
  const std::vector<uint8_t> reply = {0x7E, 0x01, 0x02};
  ASSERT_EQ(peer_.Write(reply), reply.size());
  ASSERT_EQ(WaitForQueued(port, reply.size()), reply.size());

  std::vector<uint8_t> buffer(64);
  const DWORD start = ::GetTickCount();
  buffer.resize(port.Read(buffer));
  EXPECT_LT(::GetTickCount() - start, 30000u);
  EXPECT_EQ(buffer, reply);
}

TEST_F(Win32SerialPortTest, ReadWithNothingQueuedEndsWithTheFirstBytes) {
  Win32SerialPort port;
  ASSERT_TRUE(port.Open(kPort));
  // With a read timeout of a minute, a read that waited for its whole buffer would sit it out.
  COMMTIMEOUTS slow{0, 0, 60000, 2, 500};
  ASSERT_TRUE(::SetCommTimeouts(port.native_handle(), &slow));
  std::thread sender([this] {
    ::Sleep(50);
    peer_.Write(std::vector<uint8_t>{0x7E, 0x01, 0x02});
  });
  std::vector<uint8_t> buffer(1024);
  const DWORD start = ::GetTickCount();
  buffer.resize(port.Read(buffer));
  sender.join();
  EXPECT_LT(::GetTickCount() - start, 30000u);
  ASSERT_FALSE(buffer.empty());
  EXPECT_EQ(buffer[0], 0x7E);
  // What came behind the first byte is taken too, so that the next test finds the line empty.
  const std::vector<uint8_t> rest = ReadAll(port, 3 - buffer.size());
  buffer.insert(buffer.end(), rest.begin(), rest.end());
  EXPECT_EQ(buffer, (std::vector<uint8_t>{0x7E, 0x01, 0x02}));
}

TEST_F(Win32SerialPortTest, WaitForInputEndsWithTheFirstBytesOrEmptyAfterItsTimeout) {
  Win32SerialPort port;
  ASSERT_TRUE(port.Open(kPort));
  EXPECT_EQ(port.WaitForInput(5), 0u);
  EXPECT_FALSE(port.LastOsError().failed());
  std::thread sender([this] {
    ::Sleep(50);
    peer_.Write(std::vector<uint8_t>{0x01, 0x02});
  });
  const DWORD start = ::GetTickCount();
  EXPECT_GE(port.WaitForInput(60000), 1u);
  sender.join();
  EXPECT_LT(::GetTickCount() - start, 30000u);
  EXPECT_EQ(WaitForQueued(port, 2), 2u);
  EXPECT_EQ(port.WaitForInput(60000), 2u);  // queued already: at once
  EXPECT_EQ(ReadAll(port, 2), (std::vector<uint8_t>{0x01, 0x02}));
}

TEST_F(Win32SerialPortTest, ReceivePurgeDiscardsWhatCameIn) {
  Win32SerialPort port;
  ASSERT_TRUE(port.Open(kPort));
  ASSERT_EQ(peer_.Write(std::vector<uint8_t>{1, 2, 3}), 3u);
  ASSERT_EQ(WaitForQueued(port, 3), 3u);
  EXPECT_TRUE(port.Purge(kPurgeRxAbort | kPurgeRxClear));
  EXPECT_EQ(port.QueuedInput(), 0u);
}

TEST_F(Win32SerialPortTest, IsExclusiveAndFreeAgainAfterClose) {
  Win32SerialPort first;
  Win32SerialPort second;
  ASSERT_TRUE(first.Open(kPort));
  // Wine does not enforce share mode 0 on COM devices; Windows refuses the second open.
  if (!testing::RunningUnderWine()) {
    EXPECT_FALSE(second.Open(kPort));
    EXPECT_FALSE(second.IsOpen());
    EXPECT_EQ(second.LastOsError().code, ERROR_ACCESS_DENIED);
  }
  first.Close();
  EXPECT_TRUE(second.Open(kPort));
  second.Close();
  EXPECT_TRUE(first.Open(kPort));
}

TEST_F(Win32SerialPortTest, MissingPortFailsToOpen) {
  Win32SerialPort port;
  EXPECT_FALSE(port.Open(97));
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(port.LastOsError().code, ERROR_FILE_NOT_FOUND) << port.LastOsError().Describe();
}

TEST(Win32SerialPort, ClosedPortMovesNothing) {
  Win32SerialPort port;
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
