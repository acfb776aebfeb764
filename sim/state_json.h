// The device's state as JSON: the starting state a run loads (a sample ships as
// sample_state.json) and the dump written at exit (partitions with size and SHA-256 instead of
// their bytes, the stores, mode, versions and the phase log).
#pragma once

#include <string>
#include <vector>

#include "device_state.h"

namespace tandor::sim {

// Parses a state document. On failure returns false and says why in `error`; `state` is then
// unchanged.
bool ParseDeviceState(const std::string& json_text, DeviceState& state, std::string& error);
bool LoadDeviceState(const std::string& path, DeviceState& state, std::string& error);
// A document holding one state (an object) or several (an array of them, as the dump of a run
// with several devices): one entry in `states` for each, in order.
bool LoadDeviceStates(const std::string& path, std::vector<DeviceState>& states,
                      std::string& error);

// The full state, loadable again by ParseDeviceState.
std::string DeviceStateJson(const DeviceState& state);
// The dump of a run.
std::string DeviceDumpJson(const DeviceState& state);
// The dump of a run with several devices: an array of their dumps, in the devices' order.
std::string DeviceDumpsJson(const std::vector<DeviceState>& states);
bool WriteTextFile(const std::string& path, const std::string& text);

}  // namespace tandor::sim
