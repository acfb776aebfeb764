// The simulated device as the platform layer sees it, in the same process: a SerialPort that opens
// the device's current port by its COM number, and a PortList that shows that port under its
// friendly name. Both run on the device's Clock; on a VirtualClock a read that has to wait
// advances the clock to the next reply byte (at most the read timeout). Link times below a
// millisecond are kept by the device (SimulatedDevice::HostWait), so the clock shows them as they
// add up.
#pragma once

#include <memory>

#include "platform/clock.h"
#include "platform/port_list.h"
#include "platform/serial_port.h"
#include "simulated_device.h"

namespace tandor::sim {

class SimulatedSerialPort final : public SerialPort {
 public:
  SimulatedSerialPort(SimulatedDevice& device, Clock& clock) : device_(device), clock_(clock) {}

  bool Open(int com_number) override;
  bool IsOpen() const override { return open_; }
  void Close() override { open_ = false; }
  // The USB serial function of the device carries no modem lines.
  bool RaiseDtr() override { return open_; }
  bool Purge(uint32_t flags) override;
  size_t Write(std::span<const uint8_t> bytes) override;
  size_t Read(std::span<uint8_t> buffer) override;
  size_t QueuedInput() override;
  size_t WaitForInput(uint32_t timeout_ms) override;
  OsError LastOsError() const override { return last_error_; }

 private:
  // With nothing queued, lets the clock run to the next reply byte, at most `timeout_ms`.
  void AwaitNextByte(uint32_t timeout_ms);

  SimulatedDevice& device_;
  Clock& clock_;
  bool open_ = false;
  uint64_t epoch_ = 0;
  OsError last_error_;
};

class SimulatedPortList final : public PortList {
 public:
  explicit SimulatedPortList(SimulatedDevice& device) : device_(device) {}
  bool Enumerate(std::vector<PortInfo>& ports) override;

 private:
  SimulatedDevice& device_;
};

// A closed port on `device`, for code that creates its ports through a factory.
std::unique_ptr<SerialPort> MakeSimulatedSerialPort(SimulatedDevice& device, Clock& clock);

}  // namespace tandor::sim
