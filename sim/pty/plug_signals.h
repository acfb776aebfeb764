// Unplugging and plugging in the simulated devices from outside, by signals: SIGUSR1 unplugs,
// SIGUSR2 plugs in. A signal that carries a value K (sigqueue, `kill -q K`) acts on device K; a
// plain one on the lowest-numbered device it can act on: SIGUSR1 on the first device plugged in,
// SIGUSR2 on the first one unplugged. So a run started with every device absent plugs them in one
// after another, one per SIGUSR2. Linux only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "simulated_device.h"

namespace tandor::sim {

// Installs the handlers. They only note the signal; ApplyPlugSignals acts on it.
void InstallPlugSignals();

// Acts on the signals that came since the last call, in the order they came. `report` receives a
// line for a signal that found no device to act on.
void ApplyPlugSignals(const std::vector<SimulatedDevice*>& devices,
                      const std::function<void(const std::string&)>& report);

}  // namespace tandor::sim
