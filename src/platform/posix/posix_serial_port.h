// SerialPort on a POSIX tty: termios raw 115200 8N1, FIONREAD for the queue count, TIOCMBIS for
// DTR and flock for exclusive use. COM numbers are resolved through a PortList, whose names end
// in "(COMn)"; OpenPath opens a device path directly.
#pragma once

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

  OsError LastOsError() const override { return last_error_; }

 private:
  bool Fail(const char* operation);
  bool Configure();
  // Waits until the descriptor is ready for `events` or `timeout_ms` passes; false on timeout.
  bool WaitReady(short events, int timeout_ms);

  PortList* ports_;
  int fd_ = -1;
  OsError last_error_;
};

}  // namespace tandor
