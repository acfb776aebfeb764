// What a protocol handler of the simulated device may do besides changing the device's stores:
// answer, enter a phase, and leave the bus for another mode. SimulatedDevice implements it and
// applies the link model and the fault plan to everything sent through it.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "device_state.h"
#include "wire_bytes.h"

namespace tandor::sim {

class DeviceIo {
 public:
  virtual ~DeviceIo() = default;

  // A reply body, framed as the current mode frames replies (DIAG or flagged).
  virtual void Reply(const Bytes& body) = 0;
  // A reply that faults can also aim at by the name of its step, e.g. "nv-write:2845".
  virtual void StepReply(const std::string& step, const Bytes& body) = 0;
  // Bytes sent as they are, without framing (Sahara packets).
  virtual void SendRaw(const Bytes& bytes) = 0;
  // Records a phase in the phase log (once per change) and arms the faults keyed to it.
  virtual void EnterPhase(const std::string& phase) = 0;
  // The device leaves the bus `leave_ms` from now and appears in `target` mode `return_ms` later.
  virtual void Reboot(DeviceMode target, uint32_t leave_ms, uint32_t return_ms) = 0;
  // The device runs `target` mode `start_ms` from now without leaving the bus: the port and the
  // host's open handle stay; in between it answers nothing.
  virtual void SwitchInPlace(DeviceMode target, uint32_t start_ms) = 0;
  // A line for whoever watches the device (tandor-sim prints it).
  virtual void Event(const std::string& text) = 0;
  // A request frame that passed its CRC: its body, before the handler acts on it.
  virtual void RequestReceived(std::span<const uint8_t> /*body*/) {}
};

}  // namespace tandor::sim
