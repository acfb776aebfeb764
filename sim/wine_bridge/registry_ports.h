// The Windows half of the Wine bridge: Ports-class devices in Wine's registry, one for each port
// of the simulated device, under HKLM\System\CurrentControlSet\Enum\ROOT\PORTS\<4-digit COM
// number>: ClassGUID of the Ports class, FriendlyName, "Device Parameters"\PortName "COMn", and a
// value that marks the key as the bridge's. Wine's SetupAPI lists such a key as a present device
// at its next enumeration. Only keys with the mark are ever changed or removed.
#pragma once

#include "bridge_state.h"

namespace tandor::sim {

class RegistryPorts {
 public:
  // Makes the bridge's keys exactly the ports of `state` (its `exit` is not looked at). false
  // when a key could not be written or removed.
  static bool Apply(const BridgeState& state);
  // Removes every key of the bridge, also those an earlier agent left behind.
  static bool RemoveAll();
};

}  // namespace tandor::sim
