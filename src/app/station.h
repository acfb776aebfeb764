// Station: upgrades every device that is plugged in, until it is told to stop. Every second it
// looks at the ports; a device port that nobody owns (and that stays for two looks, while no
// running device is off the bus looking for its own new port) is a new device, upgraded on a
// thread of its own as a DeviceRun (at most kMaxDevices at once). Each device is upgraded once:
// one that this station upgraded and that comes back is reported done and left alone. A device in
// download mode is repaired from the backup its failed run left (all_devices_run.h). When told to
// stop, it starts nothing more and waits for the running upgrades to end.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/all_devices_run.h"
#include "app/device_run.h"
#include "app/port_claims.h"

namespace tandor {

class StationListener {
 public:
  virtual ~StationListener() = default;
  // A device's run ended (not for a device that was done already): called once per run, from the
  // device's thread, one call at a time.
  virtual void DeviceFinished(const DeviceOutcome& outcome) = 0;
  // A device this station upgraded came back: nothing is done to it.
  virtual void DeviceAlreadyDone(const DeviceOutcome& outcome) = 0;
  // The stop was seen; `running` upgrades are still to end.
  virtual void Stopping(size_t running) = 0;
};

class Station {
 public:
  static constexpr uint32_t kLookPauseMs = 1000;

  Station(const FleetEnvironment& environment, DeviceListener& devices, StationListener& results)
      : environment_(environment), devices_(devices), results_(results) {}
  ~Station();
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  // Runs until `stop` is set, then waits for the running upgrades; returns when all have ended.
  void Run(const std::atomic<bool>& stop);

  // Runs started so far (done devices not counted).
  size_t Started() const { return started_.load(); }

 private:
  struct Slot {
    std::unique_ptr<DeviceRun> run;
    std::thread thread;
    std::atomic<bool> finished{false};
  };

  void Look();
  void StartDevice(int32_t com);
  void RunDevice(Slot& slot);
  // Books the outcome: the done list, the book of kept backups, the listener.
  void Finish(Slot& slot, DeviceOutcome outcome);
  void EndFinished(const std::vector<PortInfo>& present);
  int FreeSlot() const;
  size_t Running() const;

  const FleetEnvironment& environment_;
  DeviceListener& devices_;
  StationListener& results_;
  PortClaims claims_;
  std::array<std::unique_ptr<Slot>, kMaxDevices> slots_;
  // Device ports seen unowned at the last look: a new device is taken at its second look.
  std::set<int32_t> seen_before_;
  std::mutex done_lock_;
  std::set<std::string> done_;  // IMEIs upgraded by this station
  std::mutex results_lock_;
  std::atomic<size_t> started_{0};
};

}  // namespace tandor
