/*
 * Builds the starting states for several devices from one base state and owns the SimulatedDevice
 * objects made from them, all on the same clock. Each device sits behind its own unique_ptr, so
 * the raw pointers that devices() hands out stay valid for as long as the set lives.
 */
#include "simulated_device_set.h"

#include "com_numbering.h"
#include "device_identity.h"
#include "platform/text_format.h"

namespace tandor::sim {

bool DeriveDeviceStates(const DeviceState& base, int count, int first_com,
                        std::vector<DeviceState>& states, std::string& error) {
  if (count < 1 || count > kMaxDevices) {
    error = Format("%d devices: 1 to %d can be simulated", count, kMaxDevices);
    return false;
  }
  // The states are collected in a local vector so that `states` is left as it was when any device
  // fails.
  std::vector<DeviceState> derived;
  for (int index = 1; index <= count; ++index) {
    const std::optional<PortNaming> ports = NumberedPorts(base.ports, index, first_com);
    if (!ports) {
      error = Format("device %d would have a COM number outside 1 to %d", index, kMaxComNumber);
      return false;
    }
    // The identity follows this device's diag COM number; the numbered ports then replace whatever
    // ports the copy of `base` carried.
    derived.push_back(DeviceWithIdentity(base, ports->diag_com));
    derived.back().ports = *ports;
  }
  states = std::move(derived);
  return true;
}

SimulatedDeviceSet::SimulatedDeviceSet(Clock& clock, std::vector<DeviceSetup> setups) {
  for (DeviceSetup& setup : setups) {
    devices_.push_back(
        std::make_unique<SimulatedDevice>(clock, std::move(setup.state), std::move(setup.options)));
  }
}

SimulatedDeviceSet::SimulatedDeviceSet(Clock& clock, std::vector<DeviceState> states,
                                       const SimulationOptions& options) {
  for (DeviceState& state : states)
    devices_.push_back(std::make_unique<SimulatedDevice>(clock, std::move(state), options));
}

std::vector<SimulatedDevice*> SimulatedDeviceSet::devices() const {
  std::vector<SimulatedDevice*> all;
  for (const auto& device : devices_)
    all.push_back(device.get());
  return all;
}

}  // namespace tandor::sim
