// A run over every device present (update --all): each device found is upgraded on a thread of
// its own, as a DeviceRun, all at the same time; the port-switch lock of the service lets only one
// of them re-enumerate at a time. A device that a failed run left in download mode is repaired
// from the backup that run noted for its port (download_port_book.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/device_run.h"
#include "app/port_claims.h"

namespace tandor {

// At most this many devices at once: the download service's channels.
inline constexpr size_t kMaxDevices = 8;

// The COM numbers of the device ports present, in increasing order, at most kMaxDevices.
std::vector<int32_t> FindDevicePorts(PortList& ports);

// The backup a device that cannot say who it is (`com`) is repaired from: the one the book notes
// for its port; else, when it is the only such device of the run (`only_silent`) and exactly one
// unrestored backup waits, that one, as the single-device update chooses. Empty with `refusal`
// set when it cannot be told.
std::string BackupForSilentDevice(const FleetEnvironment& environment, int32_t com,
                                  bool only_silent, std::string& refusal);

// Gives `slot` the ports noted with `folder` in the book as well: the device comes back on them,
// and no other device may take them meanwhile.
void ClaimNotedPorts(const FleetEnvironment& environment, PortClaims& claims, int slot,
                     const std::string& folder);

// After a run: a device that left its data in a backup has its ports noted in the book, so that a
// later run finds the backup when the device can no longer say who it is. false: `error` says why.
bool NoteKeptBackup(const FleetEnvironment& environment, const PortClaims& claims,
                    const DeviceOutcome& outcome, std::string& error);

class AllDevicesRun {
 public:
  AllDevicesRun(const FleetEnvironment& environment, DeviceListener& listener)
      : environment_(environment), listener_(listener) {}

  // Upgrades the devices on `ports` (at most kMaxDevices; device k on ports[k]) and returns their
  // outcomes in that order, once every device's run has ended.
  std::vector<DeviceOutcome> Run(const std::vector<int32_t>& ports);

  const PortClaims& claims() const { return claims_; }

 private:
  const FleetEnvironment& environment_;
  DeviceListener& listener_;
  PortClaims claims_;
};

}  // namespace tandor
