// One exclusive handle to a serial port, as the device link needs it.
//
// The semantics follow the Win32 communication calls the system was designed on:
// - Open applies the fixed link settings: 115200 baud, 8 data bits, no parity, 1 stop bit,
//   driver buffers of 4096 bytes each way, and the timeouts below.
// - Write is synchronous: it returns when its bytes have left (Win32: WriteFile; POSIX: write,
//   then a poll of the output queue until it is empty), so a purge before the next write can
//   never discard them. The whole call, handing over and draining alike, is bounded by the write
//   budget (2 ms per byte + 500 ms): a device that stops taking data cannot hold it longer. On
//   expiry the output still queued is discarded and the count is short. A short count means the
//   write timed out or failed; it is not retried here.
// - Read contract: bytes already queued are taken at once (up to the buffer's size); with nothing
//   queued the call waits at most kReadTimeoutMs for bytes to arrive and returns what came as
//   soon as the first of them is there. A count of 0 is a timeout, not an error.
// - WaitForInput takes nothing: it returns as soon as input is queued, or after its own timeout,
//   so that a caller can wait for the next byte of a reply for less than a read's timeout.
// - Purge with the receive flags discards what was received and not yet read.
// Every operation on a closed port fails (false, or a count of 0).
// LastOsError names the system call that failed and its code, captured where it failed. Each
// operation clears it when it starts, so it never names the failure of an earlier operation; a
// read that times out empty is not a failure and leaves it clear.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/os_error.h"

namespace tandor {

// Purge flags, with the values of Win32's PurgeComm.
enum PurgeFlags : uint32_t {
  kPurgeTxAbort = 0x0001,
  kPurgeRxAbort = 0x0002,
  kPurgeTxClear = 0x0004,
  kPurgeRxClear = 0x0008,
  kPurgeAll = kPurgeTxAbort | kPurgeRxAbort | kPurgeTxClear | kPurgeRxClear,
};

struct SerialLinkSettings {
  static constexpr int kBaudRate = 115200;
  static constexpr int kDataBits = 8;
  static constexpr int kStopBits = 1;
  static constexpr uint32_t kDriverBufferBytes = 4096;
  static constexpr uint32_t kEventMask = 0x78;  // CTS, DSR, RLSD and BREAK events
  static constexpr uint32_t kReadIntervalTimeoutMs = 0;
  static constexpr uint32_t kReadTotalTimeoutMultiplierMs = 0;
  static constexpr uint32_t kReadTimeoutMs = 30;  // ReadTotalTimeoutConstant
  static constexpr uint32_t kWriteTimeoutPerByteMs = 2;
  static constexpr uint32_t kWriteTimeoutConstantMs = 500;

  // How long a write of `bytes` may take in all.
  static constexpr uint64_t WriteBudgetMs(size_t bytes) {
    return kWriteTimeoutConstantMs + uint64_t{kWriteTimeoutPerByteMs} * bytes;
  }
};

class SerialPort {
 public:
  virtual ~SerialPort() = default;

  // Opens port COM<com_number> exclusively and applies the link settings. On false the port is
  // missing, busy or refused its configuration; it stays closed and LastOsError says why.
  virtual bool Open(int com_number) = 0;
  virtual bool IsOpen() const = 0;
  // Closes the port; closing a closed port does nothing.
  virtual void Close() = 0;

  // Raises DTR. Lines without modem control (pseudo-terminals) refuse it; callers go on.
  virtual bool RaiseDtr() = 0;
  virtual bool Purge(uint32_t flags) = 0;

  virtual size_t Write(std::span<const uint8_t> bytes) = 0;
  virtual size_t Read(std::span<uint8_t> buffer) = 0;
  // Bytes received and not yet read (Win32: ClearCommError's cbInQue).
  virtual size_t QueuedInput() = 0;
  // Waits until input is queued, at most `timeout_ms`, and returns the bytes queued then (0: none
  // came in time, or the port failed: see LastOsError). Returns at once when bytes are queued
  // already. POSIX: poll for input; Win32: the queue count looked at 1 ms apart, since the port
  // is not opened for overlapped waits and the read timeouts of the link stay as they are.
  virtual size_t WaitForInput(uint32_t timeout_ms) = 0;

  // Why the most recent operation failed; no failure (code 0) after one that succeeded.
  virtual OsError LastOsError() const = 0;
};

}  // namespace tandor
