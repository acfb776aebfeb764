// A serial port that plays a script: each write is checked against the next expected request and
// answered with its reply bytes, delivered on a Clock (usually a VirtualClock, so that tests run
// instantly and deterministically). Serves the unit tests, the fuzz targets and simulator
// harnesses alike.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/port_list.h"
#include "platform/serial_port.h"

namespace tandor {

using Bytes = std::vector<uint8_t>;

class ScriptedSerialPort final : public SerialPort {
 public:
  struct ReplyPiece {
    uint32_t delay_ms = 1;  // after the write (for the first piece) or the previous piece
    Bytes bytes;
  };
  struct Exchange {
    Bytes request;  // expected bytes of one write; empty matches any write
    std::vector<ReplyPiece> reply;
    size_t accepted_bytes = SIZE_MAX;  // a short write when below the request's size
  };

  explicit ScriptedSerialPort(Clock& clock) : clock_(clock) {}

  // Script building. Each call adds one exchange, consumed by one Write in order.
  ScriptedSerialPort& Expect(Bytes request, Bytes reply, uint32_t delay_ms = 1);
  ScriptedSerialPort& ExpectSilence(Bytes request);
  ScriptedSerialPort& ExpectPieces(Bytes request, std::vector<ReplyPiece> pieces);
  ScriptedSerialPort& ExpectShortWrite(Bytes request, size_t accepted_bytes);
  // Bytes that arrive `delay_ms` from now without a request.
  void Deliver(Bytes bytes, uint32_t delay_ms = 0);

  // Port behaviour switches. A refused open, a short write and a failing read leave an OsError
  // ("open", "write", "read") as a real port does.
  void SetOpenResult(bool succeeds) { open_succeeds_ = succeeds; }
  void SetDtrSupported(bool supported) { dtr_supported_ = supported; }
  // Reads take nothing and fail while set, though the queue count still shows what arrived: a
  // device gone between the count and the read.
  void SetReadsFail(bool fail) { reads_fail_ = fail; }

  // What happened.
  const std::vector<Bytes>& writes() const { return writes_; }
  const std::vector<std::string>& mismatches() const { return mismatches_; }
  const std::vector<uint32_t>& purges() const { return purges_; }
  bool ScriptDone() const { return script_.empty(); }
  bool dtr_raised() const { return dtr_raised_; }
  int opened_com_number() const { return opened_com_number_; }
  int open_count() const { return open_count_; }

  // SerialPort
  bool Open(int com_number) override;
  bool IsOpen() const override { return open_; }
  void Close() override { open_ = false; }
  bool RaiseDtr() override;
  bool Purge(uint32_t flags) override;
  size_t Write(std::span<const uint8_t> bytes) override;
  size_t Read(std::span<uint8_t> buffer) override;
  size_t QueuedInput() override;
  size_t WaitForInput(uint32_t timeout_ms) override;
  OsError LastOsError() const override { return last_error_; }

 private:
  struct Pending {
    uint64_t due_ms;
    Bytes bytes;
  };
  // Milliseconds on the clock, without the 32-bit wrap of the tick count.
  uint64_t Now();
  void Schedule(const std::vector<ReplyPiece>& pieces);
  // Moves every pending piece that is due into the receive queue.
  void DeliverDue();
  // With nothing received, lets the clock run to the next pending piece, at most `timeout_ms`.
  void AwaitNextPiece(uint32_t timeout_ms);

  Clock& clock_;
  uint32_t last_tick_ = 0;
  uint64_t now_ms_ = 0;
  bool ticks_started_ = false;

  std::deque<Exchange> script_;
  std::deque<Pending> pending_;
  std::deque<uint8_t> received_;

  std::vector<Bytes> writes_;
  std::vector<std::string> mismatches_;
  std::vector<uint32_t> purges_;
  bool open_ = false;
  bool open_succeeds_ = true;
  bool dtr_supported_ = true;
  bool reads_fail_ = false;
  bool dtr_raised_ = false;
  OsError last_error_;
  int opened_com_number_ = 0;
  int open_count_ = 0;
};

// A PortList with a fixed set of ports, for tests.
class FixedPortList final : public PortList {
 public:
  explicit FixedPortList(std::vector<PortInfo> ports = {}) : ports_(std::move(ports)) {}
  void Set(std::vector<PortInfo> ports) { ports_ = std::move(ports); }
  void SetAvailable(bool available) { available_ = available; }
  bool Enumerate(std::vector<PortInfo>& ports) override {
    ports = available_ ? ports_ : std::vector<PortInfo>{};
    return available_;
  }

 private:
  std::vector<PortInfo> ports_;
  bool available_ = true;
};

// Hex text of bytes ("7e 01 02"), for readable test failures and traces.
std::string HexText(std::span<const uint8_t> bytes);

}  // namespace tandor
