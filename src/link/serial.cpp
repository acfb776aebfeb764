/*
 * Wraps one SerialPort behind an open flag that gates the byte moves. OpenPort and OpenPortNoDtr
 * share Open, which opens the port once, then either raises DTR and purges both directions or
 * purges only the transmit side; ClosePort purges and closes. While the flag is 0, writes, reads,
 * queue checks and waits report zero and purges report false, without reaching the port. Writes
 * and reads that moved bytes are handed to the current link trace, if there is one, tagged with
 * the trace protocol.
 */
#include "link/serial.h"

#include <string>

#include "platform/debug_out.h"
#include "platform/text_format.h"

namespace tandor {

CSerial::CSerial(std::unique_ptr<SerialPort> port) : port_(std::move(port)) {}

CSerial::~CSerial() {
  // A port still open when the object dies is purged and closed here.
  ClosePort();
}

int CSerial::OpenPort(int port_number) {
  return Open(port_number, true);
}

int CSerial::OpenPortNoDtr(int port_number) {
  return Open(port_number, false);
}

int CSerial::Open(int port_number, bool raise_dtr) {
  // A second open is a no-op that returns 1: it neither reopens the port nor purges it.
  if (open_flag_ == 1) return 1;
  if (!port_->Open(port_number)) {
    TracePortFailure(Format("Cannot open COM%d", port_number));
    return 0;
  }
  open_flag_ = 1;
  if (raise_dtr) {
    // A line without modem control refuses DTR; the link works without it.
    port_->RaiseDtr();
    port_->Purge(kPurgeAll);
  } else {
    port_->Purge(kPurgeTxAbort | kPurgeTxClear);
  }
  return open_flag_;
}

int CSerial::ClosePort() {
  if (open_flag_ == 0) return 1;
  port_->Purge(kPurgeAll);
  port_->Close();
  open_flag_ = 0;
  return 1;
}

size_t CSerial::PortWrite(std::span<const uint8_t> bytes) {
  if (!IsOpen()) return 0;
  const size_t written = port_->Write(bytes);
  // What the port took: a short write shows as the part that left.
  if (LinkTrace* trace = CurrentLinkTrace(); trace != nullptr && written > 0) {
    trace->Bytes(LinkDirection::kToDevice, trace_protocol_, bytes.first(written));
  }
  return written;
}

size_t CSerial::PortRead(std::span<uint8_t> buffer) {
  if (!IsOpen()) return 0;
  const size_t read = port_->Read(buffer);
  // Only the bytes this read filled, buffer.first(read), are traced; the rest of the buffer is
  // not.
  if (LinkTrace* trace = CurrentLinkTrace(); trace != nullptr && read > 0) {
    trace->Bytes(LinkDirection::kFromDevice, trace_protocol_, buffer.first(read));
  }
  return read;
}

size_t CSerial::PortQueuedInput() {
  return IsOpen() ? port_->QueuedInput() : 0;
}

size_t CSerial::PortWaitForInput(uint32_t timeout_ms) {
  return IsOpen() ? port_->WaitForInput(timeout_ms) : 0;
}

bool CSerial::PortPurge(uint32_t flags) {
  return IsOpen() && port_->Purge(flags);
}

void CSerial::TracePortFailure(std::string_view text) const {
  const OsError reason = port_->LastOsError();
  // The text is traced only when the port reports a system reason, so a failure without one leaves
  // no line.
  if (reason.failed()) DebugOut(std::string(text) + " (" + reason.Describe() + ")");
}

}  // namespace tandor
