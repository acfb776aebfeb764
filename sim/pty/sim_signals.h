// The signals tandor-sim is driven by: SIGINT and SIGTERM end it; SIGUSR1 unplugs a device, SIGUSR2
// plugs one in. A plug signal that carries a value K (sigqueue, `kill -q K`) acts on device K; a
// plain one on the lowest-numbered device it can act on: SIGUSR1 on the first device plugged in,
// SIGUSR2 on the first one unplugged. So a run started with every device absent plugs them in one
// after another, one per SIGUSR2.
//
// The signals are blocked in every thread and taken by one thread with sigwaitinfo, so that they
// are acted on at once, in the order they came, by ordinary code rather than a handler. Linux
// only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "simulated_device.h"

namespace tandor::sim {

// Blocks the signals in the calling thread and in every thread it starts from then on. Called
// before the first thread is started.
void BlockSimSignals();

// Takes the signals as they come and acts on the plug signals, until SIGINT or SIGTERM. `report`
// receives a line for a plug signal that found no device to act on.
void TakeSimSignals(const std::vector<SimulatedDevice*>& devices,
                    const std::function<void(const std::string&)>& report);

}  // namespace tandor::sim
