// The environment variables the program reads, checked before a command runs: the platform takes
// a value it cannot use for no value at all (no port registry, real time), which would leave the
// user waiting for a device that is never found, or for waits that are not the ones asked for.
// The command line refuses such a value instead, naming the variable.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tandor::cli {

// What is wrong with the given values (nullptr or empty: not set), one message each; empty when
// both may be used. `port_registry`: TANDOR_PORT_REGISTRY, `time_scale`: TANDOR_TIME_SCALE.
std::vector<std::string> EnvironmentProblems(const char* port_registry, const char* time_scale,
                                             uint8_t language);

// The same with the process's environment.
std::vector<std::string> EnvironmentProblems(uint8_t language);

}  // namespace tandor::cli
