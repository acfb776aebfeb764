// A virtual clock for several threads that run side by side, as several devices' upgrades do in
// one process: a pause does not move the time at once (as VirtualClock's does, which would add up
// the pauses of all threads), but waits until every thread that uses the clock is waiting too,
// and then the time jumps to the earliest end of their pauses. The time of a run is then that of
// its longest thread, as on a real clock.
//
// A thread takes part from its first call. A thread that has not called the clock for kQuietMs of
// real time counts as waiting (it is blocked on a lock another thread holds across a pause, or has
// ended): without that, a thread holding the port-switch lock in a pause would wait for the
// threads queued on the lock for ever.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

#include "platform/clock.h"

namespace tandor::bench {

class LockstepClock final : public Clock {
 public:
  static constexpr std::chrono::milliseconds kQuietMs{5};

  uint32_t TickCount() override {
    std::lock_guard guard(lock_);
    Touch();
    return static_cast<uint32_t>(now_ms_);
  }

  std::chrono::system_clock::time_point WallTime() override {
    std::lock_guard guard(lock_);
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(now_ms_));
  }

  void Pause(uint32_t ms) override {
    std::unique_lock lock(lock_);
    Thread& self = Touch();
    self.waiting = true;
    self.wake_ms = now_ms_ + ms;
    changed_.notify_all();
    while (now_ms_ < self.wake_ms) {
      // A thread whose pause has ended but that has not run on yet holds the time where it is.
      if (AllWaiting() && EarliestWake() > now_ms_) {
        now_ms_ = EarliestWake();
        changed_.notify_all();
        continue;
      }
      changed_.wait_for(lock, std::chrono::milliseconds(1));
    }
    self.waiting = false;
    self.active = std::chrono::steady_clock::now();
  }

  uint64_t NowMs() {
    std::lock_guard guard(lock_);
    return now_ms_;
  }

 private:
  struct Thread {
    bool waiting = false;
    uint64_t wake_ms = 0;
    std::chrono::steady_clock::time_point active;
  };

  Thread& Touch() {
    Thread& self = threads_[std::this_thread::get_id()];
    self.active = std::chrono::steady_clock::now();
    return self;
  }

  bool AllWaiting() const {
    const auto now = std::chrono::steady_clock::now();
    return std::ranges::all_of(threads_, [&](const auto& entry) {
      return entry.second.waiting || now - entry.second.active >= kQuietMs;
    });
  }

  uint64_t EarliestWake() const {
    uint64_t earliest = UINT64_MAX;
    for (const auto& [id, thread] : threads_) {
      if (thread.waiting) earliest = std::min(earliest, thread.wake_ms);
    }
    return earliest;
  }

  std::mutex lock_;
  std::condition_variable changed_;
  uint64_t now_ms_ = 0;
  std::map<std::thread::id, Thread> threads_;
};

}  // namespace tandor::bench
