// DeviceWatcher: polls for the device every two seconds while the dialog is open: finds its port,
// reads its IMEI and firmware version, and reports port and version. While the device stays
// unseen it starts the driver installers once and the mode-switch program every third miss, and
// after 180 seconds asks the user to re-plug the device.
//
// "Update" holds the watcher before the upgrade worker touches the device. Hold() asks it to stop
// at its next safe point and waits only for the step in progress: a device step, or a helper
// program's start, whose pauses and installer wait end within one poll of the clock once a hold
// is asked for (never for a report the watcher may be delivering to the caller at that moment).
// Once Hold() returns, the watcher never touches the device again, starts no program, and reports
// nothing it had not begun to deliver. A running installer is left to run on by itself. A held
// watcher is never let run again: its thread parks, with WatcherRunning still 1, until Shutdown()
// at program end.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "app/app_context.h"
#include "app/replug_timer.h"

namespace tandor {

class DeviceWatcher {
 public:
  // The pause between two polling cycles, and after a missed port.
  static constexpr uint32_t kCyclePauseMs = 2000;
  static constexpr uint32_t kMissPauseMs = 1000;
  // Misses (not necessarily in a row) that start the installers and the mode-switch program.
  static constexpr int32_t kMissesBeforeHelp = 3;

  explicit DeviceWatcher(AppContext context);

  // The thread body. Returns when an upgrade was seen running, or when a held watcher is shut
  // down. Result 0.
  int Run();

  // Asks the watcher to stop at its next safe point and waits out its device step in progress.
  void Hold();
  // Lets a held watcher's thread end.
  void Shutdown();

 private:
  // One polling cycle; false when the loop must end.
  bool Cycle();
  // Runs `step` (on the device, or a program start) unless a hold came first (false then).
  bool WithDevice(const std::function<void()>& step);
  // FindDiagPort; the found port goes into the request record.
  bool FindPort(int32_t& port);
  void Missed();
  void QueryDevice(int32_t port);
  void Report(ReportKind kind, const std::string& text, int32_t value = 0);
  // A pause that ends early when a hold is asked for; false then.
  bool Pause(uint32_t ms);
  bool HoldRequested() const { return hold_requested_.load(); }

  AppContext context_;
  ReplugTimer replug_timer_;
  int32_t misses_ = 0;
  bool installers_run_ = false;
  bool replug_reported_ = false;

  std::atomic<bool> hold_requested_{false};
  // Held while the watcher works on the device (the port, the service's channel 0) or starts a
  // program.
  std::mutex device_work_;
  std::mutex park_mutex_;
  std::condition_variable park_;
  bool shutdown_ = false;
};

}  // namespace tandor
