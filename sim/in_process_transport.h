// The simulated devices as the platform layer sees them, in the same process: a SerialPort that
// opens the current port of whichever device shows the COM number asked for, and a PortList that
// shows every device's port under its friendly name, in the devices' order. Both run on the
// devices' Clock; on a VirtualClock a read that has to wait advances the clock to the next reply
// byte (at most the read timeout). Link times below a millisecond are kept by the device
// (SimulatedDevice::HostWait), so the clock shows them as they add up.
#pragma once

#include <memory>
#include <vector>

#include "platform/clock.h"
#include "platform/port_list.h"
#include "platform/serial_port.h"
#include "simulated_device.h"

namespace tandor::sim {

class SimulatedSerialPort final : public SerialPort {
 public:
  SimulatedSerialPort(SimulatedDevice& device, Clock& clock)
      : SimulatedSerialPort({&device}, clock) {}
  SimulatedSerialPort(std::vector<SimulatedDevice*> devices, Clock& clock)
      : devices_(std::move(devices)), clock_(clock) {}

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

  std::vector<SimulatedDevice*> devices_;
  Clock& clock_;
  SimulatedDevice* device_ = nullptr;  // the device of the port opened
  bool open_ = false;
  uint64_t epoch_ = 0;
  OsError last_error_;
};

class SimulatedPortList final : public PortList {
 public:
  explicit SimulatedPortList(SimulatedDevice& device) : devices_{&device} {}
  explicit SimulatedPortList(std::vector<SimulatedDevice*> devices)
      : devices_(std::move(devices)) {}
  bool Enumerate(std::vector<PortInfo>& ports) override;

 private:
  std::vector<SimulatedDevice*> devices_;
};

// A closed port on `device` (or on any of `devices`), for code that creates its ports through a
// factory.
std::unique_ptr<SerialPort> MakeSimulatedSerialPort(SimulatedDevice& device, Clock& clock);
std::unique_ptr<SerialPort> MakeSimulatedSerialPort(std::vector<SimulatedDevice*> devices,
                                                    Clock& clock);

}  // namespace tandor::sim
