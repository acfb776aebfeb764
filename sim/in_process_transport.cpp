/*
 * Maps the platform SerialPort calls onto a SimulatedDevice's host-side calls. Each call is keyed
 * by the port epoch taken at Open, so after the device re-enumerates, the open handle still
 * addresses the old port. Write first charges the link's transfer time. Read and WaitForInput let
 * the clock run to the next reply byte, and failures are kept for LastOsError.
 */
#include "in_process_transport.h"

#include <cerrno>

namespace tandor::sim {
namespace {
constexpr OsError kNoSuchPort{"open", ENOENT};
constexpr OsError kPortGone{"write", EIO};
constexpr OsError kWriteTimedOut{"write", ETIMEDOUT};
constexpr uint64_t kUsPerMs = 1000;
}  // namespace

// Takes the first device, in list order, whose current port has this number. If that device
// refuses the open, the search stops instead of trying later devices, and the call fails as if no
// such port existed. open_ is cleared first, so a failed Open leaves the port closed.
bool SimulatedSerialPort::Open(int com_number) {
  open_ = false;
  for (SimulatedDevice* device : devices_) {
    const auto port = device->CurrentPort();
    if (!port || port->com_number != com_number) continue;
    if (!device->HostOpen(port->epoch)) break;
    device_ = device;
    epoch_ = port->epoch;
    open_ = true;
    return true;
  }
  last_error_ = kNoSuchPort;
  return false;
}

bool SimulatedSerialPort::Purge(uint32_t flags) {
  if (!open_) return false;
  // Only the receive flags empty the device's reply queue; other flags are accepted and do
  // nothing.
  if ((flags & (kPurgeRxAbort | kPurgeRxClear)) != 0) device_->HostPurge(epoch_);
  return true;
}

size_t SimulatedSerialPort::Write(std::span<const uint8_t> bytes) {
  if (!open_) return 0;
  // A synchronous write returns once its bytes have crossed the link.
  const uint64_t transfer_us = device_->link().TransferUs(bytes.size());
  if (transfer_us > 0) device_->HostWait(transfer_us);
  const size_t written = device_->HostWrite(epoch_, bytes);
  if (written == bytes.size()) return written;
  const auto port = device_->CurrentPort();
  // No port, or a port with a new epoch: the device went away, so the short write ends at once
  // with an I/O error and no timeout wait.
  if (!port || port->epoch != epoch_) {
    last_error_ = kPortGone;
    return written;
  }
  // The device stopped taking bytes: the write ends when its timeout has run out.
  const uint64_t timeout_us = SerialLinkSettings::WriteBudgetMs(bytes.size()) * kUsPerMs;
  if (timeout_us > transfer_us) device_->HostWait(timeout_us - transfer_us);
  last_error_ = kWriteTimedOut;
  return written;
}

size_t SimulatedSerialPort::Read(std::span<uint8_t> buffer) {
  if (!open_ || buffer.empty()) return 0;
  // Waits at most the read timeout for a first byte, then returns whatever is queued up to the
  // buffer's size, possibly nothing.
  AwaitNextByte(SerialLinkSettings::kReadTimeoutMs);
  return device_->HostRead(epoch_, buffer);
}

void SimulatedSerialPort::AwaitNextByte(uint32_t timeout_ms) {
  if (device_->HostQueued(epoch_) > 0) return;
  device_->HostAwaitOutput(epoch_, uint64_t{timeout_ms} * kUsPerMs);
}

size_t SimulatedSerialPort::WaitForInput(uint32_t timeout_ms) {
  if (!open_) return 0;
  AwaitNextByte(timeout_ms);
  return device_->HostQueued(epoch_);
}

size_t SimulatedSerialPort::QueuedInput() {
  return open_ ? device_->HostQueued(epoch_) : 0;
}

bool SimulatedPortList::Enumerate(std::vector<PortInfo>& ports) {
  ports.clear();
  for (SimulatedDevice* device : devices_) {
    // Only devices that currently show a port are listed, each with an empty second field, and
    // listing never fails.
    if (const auto port = device->CurrentPort()) ports.push_back(PortInfo{port->name, ""});
  }
  return true;
}

std::unique_ptr<SerialPort> MakeSimulatedSerialPort(SimulatedDevice& device, Clock& clock) {
  return std::make_unique<SimulatedSerialPort>(device, clock);
}

std::unique_ptr<SerialPort> MakeSimulatedSerialPort(std::vector<SimulatedDevice*> devices,
                                                    Clock& clock) {
  return std::make_unique<SimulatedSerialPort>(std::move(devices), clock);
}

}  // namespace tandor::sim
