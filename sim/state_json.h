// The device's state as JSON: the starting state a run loads (a sample ships as
// sample_state.json) and the dump written at exit (partitions with size and SHA-256 instead of
// their bytes, the stores, mode, versions and the phase log).
#pragma once

#include <string>

#include "device_state.h"

namespace tandor::sim {

// Parses a state document. On failure returns false and says why in `error`; `state` is then
// unchanged.
bool ParseDeviceState(const std::string& json_text, DeviceState& state, std::string& error);
bool LoadDeviceState(const std::string& path, DeviceState& state, std::string& error);

// The full state, loadable again by ParseDeviceState.
std::string DeviceStateJson(const DeviceState& state);
// The dump of a run.
std::string DeviceDumpJson(const DeviceState& state);
bool WriteTextFile(const std::string& path, const std::string& text);

}  // namespace tandor::sim
