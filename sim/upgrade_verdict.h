// The simulator's verdict on an upgrade: did the device end with every image of the package in
// its partitions, its own data (NV items, EFS files, Wi-Fi MAC, calibration files) as it was
// before, and the new firmware running?
#pragma once

#include <string>
#include <vector>

#include "device_state.h"

namespace tandor::sim {

struct VerdictLine {
  std::string subject;  // "partitions", "NV items", ...
  std::string detail;   // what was found
  bool ok = false;
};

// Compares the device `after` an upgrade with the device `before` it and with the package folder.
// Its download.xml names the image of every partition and the data the upgrade keeps: the NV
// items and EFS item files of its lists (the device's other items are the firmware's own, which
// flashing resets), the Wi-Fi MAC and the calibration files.
std::vector<VerdictLine> UpgradeVerdict(const DeviceState& before, const DeviceState& after,
                                        const std::string& package_dir);

// The lines as a small table, one per subject, with "ok" or "FAILED".
std::string VerdictText(const std::vector<VerdictLine>& lines);
bool VerdictPassed(const std::vector<VerdictLine>& lines);

}  // namespace tandor::sim
