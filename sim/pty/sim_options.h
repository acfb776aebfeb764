// The command line of tandor-sim.
#pragma once

#include <string>
#include <vector>

#include "simulated_device.h"

namespace tandor::sim {

extern const char kSimUsage[];

struct SimOptions {
  std::string registry;
  std::string state = TANDOR_SIM_SAMPLE_STATE;
  std::string dump;
  std::string verdict_package;
  std::string request_log;  // every request body in hex, one a line
  bool help = false;
  int devices = 1;
  int first_com = 0;  // 0: the state's own numbers
  // Everything but the faults, the same for every device.
  SimulationOptions simulation;
  // The faults in the order given; device 0 stands for every device.
  struct Fault {
    int device = 0;
    std::string text;
  };
  std::vector<Fault> faults;
};

// false with the reason in `error` for an unknown option, a missing or bad value, or a fault
// aimed at a device the run does not have.
bool ParseSimOptions(int argc, char** argv, SimOptions& options, std::string& error);

// The options of device `index` (1 = the first): the common ones with the faults aimed at every
// device and at this one.
SimulationOptions DeviceOptions(const SimOptions& options, int index);

}  // namespace tandor::sim
