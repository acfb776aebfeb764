// SerialPort on a POSIX tty: termios raw 115200 8N1, FIONREAD for the queue count, TIOCOUTQ for
// the drain of a write, TIOCMBIS for DTR and flock for exclusive use. COM numbers are resolved
// through a PortList, whose names end in "(COMn)"; OpenPath opens a device path directly.
#pragma once

#include <chrono>

#include "platform/port_list.h"
#include "platform/serial_port.h"

namespace tandor {

class PosixSerialPort final : public SerialPort {
 public:
  // `ports` resolves COM numbers; it must outlive the port. Without it only OpenPath works.
  explicit PosixSerialPort(PortList* ports = nullptr);
  ~PosixSerialPort() override;
  PosixSerialPort(const PosixSerialPort&) = delete;
  PosixSerialPort& operator=(const PosixSerialPort&) = delete;

  bool Open(int com_number) override;
  bool OpenPath(const std::string& device_path);
  bool IsOpen() const override { return fd_ >= 0; }
  void Close() override;

  bool RaiseDtr() override;
  bool Purge(uint32_t flags) override;

  size_t Write(std::span<const uint8_t> bytes) override;
  size_t Read(std::span<uint8_t> buffer) override;
  size_t QueuedInput() override;
  size_t WaitForInput(uint32_t timeout_ms) override;

  OsError LastOsError() const override { return last_error_; }

 private:
  using SteadyClock = std::chrono::steady_clock;

  bool Fail(const char* operation);
  bool Configure();
  // Waits until the descriptor is ready for `events` or `timeout_ms` passes; false on timeout.
  bool WaitReady(short events, int timeout_ms);
  // Writes `bytes` to the driver until all are taken or `deadline` passes; returns the count
  // taken. A timeout or an error is left in last_error_.
  size_t HandOver(std::span<const uint8_t> bytes, SteadyClock::time_point deadline);
  // Waits until the driver's output queue is empty or `deadline` passes. On expiry discards the
  // queue and returns how many bytes it held (0: all left).
  size_t Drain(SteadyClock::time_point deadline);
  void DiscardOutput();

  PortList* ports_;
  int fd_ = -1;
  OsError last_error_;
};

}  // namespace tandor
