// CSerial: one exclusive COM port configured for the device's diagnostic link. It knows nothing of
// packets; CPacket derives from it and moves the bytes.
#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "link/link_trace.h"
#include "platform/serial_port.h"

namespace tandor {

class CSerial {
 public:
  explicit CSerial(std::unique_ptr<SerialPort> port);
  virtual ~CSerial();
  CSerial(const CSerial&) = delete;
  CSerial& operator=(const CSerial&) = delete;

  // Opens and configures COM<port_number>, raises DTR and purges both directions. Opening an open
  // port returns 1 at once and leaves it as it is. 0: missing, busy or refused; the system's
  // reason goes to the trace (callers word their own message).
  int OpenPort(int port_number);
  // As OpenPort, but leaves DTR alone and purges only the transmit side.
  int OpenPortNoDtr(int port_number);
  // Purges and closes the port if it is open. Always 1.
  int ClosePort();

  bool IsOpen() const { return open_flag_ == 1; }

  // Byte moves for the packet layer. On a closed port each counts as zero bytes (or false). Writes
  // and reads that move bytes go to the link trace, when one is set (link_trace.h).
  size_t PortWrite(std::span<const uint8_t> bytes);
  size_t PortRead(std::span<uint8_t> buffer);
  size_t PortQueuedInput();
  size_t PortWaitForInput(uint32_t timeout_ms);
  bool PortPurge(uint32_t flags);

  SerialPort& port() { return *port_; }

  // The protocol the link trace names commands in; the packet sets it with its mode.
  void SetTraceProtocol(LinkProtocol protocol) { trace_protocol_ = protocol; }

  // When the last port operation failed with a system reason, writes `text` and that reason to
  // the trace (DebugOut): the fixed texts of the link then also say why. A timeout without a
  // system reason (silence) is not traced.
  void TracePortFailure(std::string_view text) const;

 private:
  int Open(int port_number, bool raise_dtr);

  std::unique_ptr<SerialPort> port_;
  int open_flag_ = 0;
  LinkProtocol trace_protocol_ = LinkProtocol::kDiag;
};

}  // namespace tandor
