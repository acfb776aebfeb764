// SerialPort on a Windows COM port, with the communication calls the link was designed on:
// CreateFileW on "\\.\COMn" (exclusive, synchronous), the line built by BuildCommDCBW from
// "COMn: 115200, n, 8, 1", driver buffers of 4096 bytes, event mask 0x78 and the COMMTIMEOUTS of
// SerialLinkSettings. Queue counts come from ClearCommError. While open, the system timer runs at
// 1 ms (timeBeginPeriod), so that the 1 ms steps of WaitForInput last about that long.
#pragma once

#include <windows.h>

#include "platform/serial_port.h"

namespace tandor {

class Win32SerialPort final : public SerialPort {
 public:
  Win32SerialPort() = default;
  ~Win32SerialPort() override;
  Win32SerialPort(const Win32SerialPort&) = delete;
  Win32SerialPort& operator=(const Win32SerialPort&) = delete;

  bool Open(int com_number) override;
  bool IsOpen() const override { return handle_ != INVALID_HANDLE_VALUE; }
  void Close() override;

  bool RaiseDtr() override;
  bool Purge(uint32_t flags) override;

  // Read contract of SerialPort: with bytes queued, ReadFile asks for no more than are queued and
  // so returns at once; with nothing queued it asks for one byte, which ends the call when the
  // first byte arrives or the read timeout (30 ms, ReadTotalTimeoutConstant) runs out, and then
  // takes what queued up behind that byte.
  size_t Write(std::span<const uint8_t> bytes) override;
  size_t Read(std::span<uint8_t> buffer) override;
  size_t QueuedInput() override;
  size_t WaitForInput(uint32_t timeout_ms) override;

  OsError LastOsError() const override { return last_error_; }

  // The open handle (INVALID_HANDLE_VALUE when closed), for reading the settings back.
  HANDLE native_handle() const { return handle_; }

 private:
  bool Fail(const char* operation);
  bool Configure(int com_number);

  HANDLE handle_ = INVALID_HANDLE_VALUE;
  OsError last_error_;
  // Whether Open raised the system timer's resolution, which Close gives back.
  bool timer_raised_ = false;
};

}  // namespace tandor
