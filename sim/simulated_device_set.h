// Several simulated devices made from one starting state, as for a tool that upgrades every
// device plugged in: each with its own identity (device_identity.h) and COM numbers
// (com_numbering.h), its own options (faults, start unplugged) and its own time on the one clock.
// What one device goes through never touches another. The in-process transport
// (in_process_transport.h) lists and opens the ports of all of them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "simulated_device.h"

namespace tandor::sim {

inline constexpr int kMaxDevices = 8;

// The starting states of `count` devices made from `base`: device k has the COM numbers of
// NumberedPorts(base.ports, k, first_com) and the identity that goes with its diag number
// (DeviceWithIdentity). false, with the reason in
// `error`, when `count` is outside 1 .. kMaxDevices or a COM number would leave 1 .. 255.
bool DeriveDeviceStates(const DeviceState& base, int count, int first_com,
                        std::vector<DeviceState>& states, std::string& error);

struct DeviceSetup {
  DeviceState state;
  SimulationOptions options;
};

class SimulatedDeviceSet {
 public:
  SimulatedDeviceSet(Clock& clock, std::vector<DeviceSetup> setups);
  // Every device with the same options.
  SimulatedDeviceSet(Clock& clock, std::vector<DeviceState> states,
                     const SimulationOptions& options = {});

  size_t size() const { return devices_.size(); }
  // Device `index`, counted from 1 as the devices are numbered everywhere else.
  SimulatedDevice& device(size_t index) { return *devices_.at(index - 1); }
  // All of them in order, for SimulatedPortList and MakeSimulatedSerialPort.
  std::vector<SimulatedDevice*> devices() const;

 private:
  std::vector<std::unique_ptr<SimulatedDevice>> devices_;
};

}  // namespace tandor::sim
