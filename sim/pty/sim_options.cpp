/*
 * Turns tandor-sim's argument list into a SimOptions. ParseSimOptions walks argv and hands each
 * option and the argument after it to ParseValue, which checks the value and stores it. A fault is
 * checked by adding it to a throwaway FaultPlan, then kept as text together with the device it
 * aims at. After the loop, the parser rejects a run with no registry and any fault aimed past the
 * device count. DeviceOptions later copies the shared simulation settings for one device and adds
 * to its FaultPlan the faults aimed at every device or at that one.
 */
#include "sim_options.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "com_numbering.h"
#include "fault_plan.h"
#include "platform/clock.h"
#include "simulated_device_set.h"

namespace tandor::sim {

// Printed on --help, and after the error line when parsing fails.
const char kSimUsage[] =
    "usage: tandor-sim --registry DIR [--state FILE] [--dump FILE] [--time-scale X]\n"
    "                  [--fault [K:]FAULT]... [--bandwidth BYTES_PER_S] [--latency MS] [--absent]\n"
    "                  [--verdict PACKAGE_DIR] [--devices N] [--first-com COM]\n"
    "                  [--log-requests FILE]\n"
    "faults: corrupt-crc=PHASE drop-reply=PHASE silent-from=PHASE nak-dmss-write=N\n"
    "        checksum-wrong=PARTITION:BLOCK:TIMES checksum-status=PARTITION:BLOCK:STATUS\n"
    "        no-address=PARTITION:BLOCK wrong-address=PARTITION:BLOCK\n"
    "        short-write=PARTITION:BLOCK:TIMES refuse-nv-write=ID\n"
    "        nv-backup-fails=STATE[:VALUE1[:VALUE2]] disconnect=PHASE[:BYTES]\n"
    "        split-replies=PHASE\n"
    "        K: in front aims the fault at device K only; without it, it strikes every device\n"
    "--absent: the devices are not plugged in at the start\n"
    "--verdict: at the end, compare each device with its starting state and the package folder\n"
    "           (partitions, NV items, EFS files, Wi-Fi MAC, calibration, firmware); exit 1 if\n"
    "           anything differs\n"
    "--devices: simulate N devices (1 to 8), each with its own identity and COM numbers\n"
    "--first-com: the lower COM number of device 1 (the others follow); default: the state's\n"
    "--log-requests: the body of every request frame the devices take, in hex, one a line\n"
    "signals: SIGUSR1 unplugs the lowest-numbered device plugged in, SIGUSR2 plugs in the\n"
    "         lowest-numbered device unplugged; sent with a value K (sigqueue, kill -q K) they\n"
    "         unplug or plug in device K; SIGINT/SIGTERM end the program\n";

namespace {

// Accepts only text that is entirely a decimal integer within [low, high]. "12x" fails because
// from_chars stops before the end, and empty text fails outright.
bool ParseInt(const std::string& text, int low, int high, int& value) {
  const char* end = text.data() + text.size();
  const auto [ptr, failure] = std::from_chars(text.data(), end, value);
  return !text.empty() && failure == std::errc() && ptr == end && value >= low && value <= high;
}

// "K:FAULT" aims at device K; a fault's own name never starts with a digit.
bool ParseFault(const std::string& text, SimOptions::Fault& fault, std::string& error) {
  // Without a device prefix the whole text is the fault and device 0 means every device.
  fault = SimOptions::Fault{0, text};
  const size_t colon = text.find(':');
  // Only a leading digit followed later by a colon marks a prefix. "2:drop-reply=go" aims at
  // device 2, while "disconnect=go:100" starts with a letter and stays whole despite its colon.
  if (colon != std::string::npos && colon > 0 && text[0] >= '0' && text[0] <= '9') {
    // Device numbers run from 1, so "0:..." is refused here rather than read as every device.
    if (!ParseInt(text.substr(0, colon), 1, kMaxDevices, fault.device)) {
      error = "no device " + text.substr(0, colon) + " in --fault " + text;
      return false;
    }
    fault.text = text.substr(colon + 1);
  }
  // The scratch plan only validates the text and is then dropped. DeviceOptions parses the same
  // text again into each device's own plan.
  FaultPlan check;
  if (!AddFault(check, fault.text)) {
    error = "unknown fault " + text;
    return false;
  }
  return true;
}

bool ParseValue(const std::string& name, const std::string& value, SimOptions& options,
                std::string& error) {
  if (name == "--registry") {
    options.registry = value;
  } else if (name == "--state") {
    options.state = value;
  } else if (name == "--dump") {
    options.dump = value;
  } else if (name == "--log-requests") {
    options.request_log = value;
  } else if (name == "--verdict") {
    options.verdict_package = value;
  } else if (name == "--time-scale") {
    options.simulation.delay_scale = ParseTimeScale(value.c_str());
  } else if (name == "--fault") {
    SimOptions::Fault fault;
    if (!ParseFault(value, fault, error)) return false;
    options.faults.push_back(fault);
  } else if (name == "--bandwidth") {
    // Parsed in base 10 with no check of the rest of the text.
    options.simulation.link.bandwidth_bytes_per_s = std::strtoull(value.c_str(), nullptr, 10);
  } else if (name == "--latency") {
    // Milliseconds, with a fraction for the sub-millisecond latencies of USB 2.0.
    options.simulation.link.latency_us =
        static_cast<uint32_t>(std::llround(std::strtod(value.c_str(), nullptr) * 1000));
  } else if (name == "--devices") {
    // On failure the error gives the accepted range as words, not from kMaxDevices.
    if (!ParseInt(value, 1, kMaxDevices, options.devices)) {
      error = "--devices takes 1 to 8";
      return false;
    }
  } else if (name == "--first-com") {
    if (!ParseInt(value, 1, kMaxComNumber, options.first_com)) {
      error = "--first-com takes 1 to 255";
      return false;
    }
  } else {
    // Every name other than --help, -h and --absent arrives here with a value, so a misspelt flag
    // is reported as unknown.
    error = "unknown option " + name;
    return false;
  }
  return true;
}

}  // namespace

// Fields not named on the command line keep the defaults SimOptions declares. argv[0] is skipped.
bool ParseSimOptions(int argc, char** argv, SimOptions& options, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    // --help returns at once, so later bad options and a missing --registry are not reported.
    if (name == "--help" || name == "-h") {
      options.help = true;
      return true;
    }
    // --absent is the only option that takes no value.
    if (name == "--absent") {
      options.simulation.start_unplugged = true;
      continue;
    }
    // The next argument is taken as the value even if it looks like an option. In "--state
    // --dump", "--dump" becomes the state path.
    if (i + 1 >= argc) {
      error = name + " needs a value";
      return false;
    }
    // The pre-increment consumes the value so the loop resumes at the next option.
    if (!ParseValue(name, argv[++i], options, error)) return false;
  }
  if (options.registry.empty()) {
    error = "--registry is required";
    return false;
  }
  // Checked only after the loop because --devices may follow --fault. "--fault 3:x --devices 4" is
  // accepted.
  for (const SimOptions::Fault& fault : options.faults) {
    if (fault.device > options.devices) {
      error = "--fault " + std::to_string(fault.device) + ":" + fault.text + " names device " +
              std::to_string(fault.device) + " of " + std::to_string(options.devices);
      return false;
    }
  }
  return true;
}

// index counts from 1. Faults are added in command-line order, with the global and targeted ones
// interleaved as given.
SimulationOptions DeviceOptions(const SimOptions& options, int index) {
  SimulationOptions device = options.simulation;
  for (const SimOptions::Fault& fault : options.faults) {
    if (fault.device == 0 || fault.device == index) AddFault(device.faults, fault.text);
  }
  return device;
}

}  // namespace tandor::sim
