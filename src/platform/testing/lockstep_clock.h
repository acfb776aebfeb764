// A virtual clock for several threads that run side by side, as several devices' upgrades do in
// one process: a pause does not move the time at once (as VirtualClock's does, which would add up
// the pauses of all threads), but waits until every thread that uses the clock is pausing too,
// and then the time jumps to the earliest end of their pauses. The time of a run is then that of
// its longest thread, as on a real clock, and the host's own computing counts as taking no time:
// a thread that checks a file or builds a frame holds the time where it is until it pauses.
//
// A thread takes part from its first pause until it ends or calls Leave (the thread that starts
// the others and waits for them must leave first; reading the time does not make it take part
// again). A taking-part thread blocked on something other than the clock would hold the time for
// ever: after kStuckMs of real time without a call it counts as pausing, and the clock says so on
// stderr, since the figures are then no longer the devices' own.
#pragma once

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/clock.h"

namespace tandor::testing {

class LockstepClock final : public Clock {
 public:
  static constexpr std::chrono::milliseconds kStuckMs{2000};

  uint32_t TickCount() override {
    std::lock_guard guard(shared_->lock);
    const auto entry = shared_->threads.find(std::this_thread::get_id());
    if (entry != shared_->threads.end()) entry->second.active = std::chrono::steady_clock::now();
    return static_cast<uint32_t>(shared_->now_ms);
  }

  std::chrono::system_clock::time_point WallTime() override {
    std::lock_guard guard(shared_->lock);
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(shared_->now_ms));
  }

  void Pause(uint32_t ms) override {
    Shared& shared = *shared_;
    std::unique_lock lock(shared.lock);
    Thread& self = Touch();
    self.pausing = true;
    self.wake_ms = shared.now_ms + ms;
    shared.changed.notify_all();
    while (shared.now_ms < self.wake_ms) {
      // A thread whose pause has ended but that has not run on yet holds the time where it is.
      if (shared.AllPausing() && shared.EarliestWake() > shared.now_ms) {
        shared.now_ms = shared.EarliestWake();
        shared.changed.notify_all();
        continue;
      }
      shared.changed.wait_for(lock, std::chrono::milliseconds(1));
    }
    self.pausing = false;
    self.active = std::chrono::steady_clock::now();
  }

  // The calling thread no longer takes part (until its next pause).
  void Leave() {
    std::lock_guard guard(shared_->lock);
    shared_->Forget(std::this_thread::get_id());
  }

  uint64_t NowMs() {
    std::lock_guard guard(shared_->lock);
    return shared_->now_ms;
  }

 private:
  struct Thread {
    bool pausing = false;
    uint64_t wake_ms = 0;
    std::chrono::steady_clock::time_point active;
    bool reported_stuck = false;
  };

  // What the threads share; a thread's end reaches it after the clock itself may be gone.
  struct Shared {
    std::mutex lock;
    std::condition_variable changed;
    uint64_t now_ms = 0;
    std::map<std::thread::id, Thread> threads;

    void Forget(std::thread::id id) {
      threads.erase(id);
      changed.notify_all();
    }

    bool AllPausing() {
      const auto now = std::chrono::steady_clock::now();
      return std::ranges::all_of(threads, [&](auto& entry) {
        Thread& thread = entry.second;
        if (thread.pausing) return true;
        if (now - thread.active < kStuckMs) return false;
        if (!thread.reported_stuck) {
          std::fprintf(stderr,
                       "lockstep clock: a thread made no call for %lld ms; counted as "
                       "pausing\n",
                       static_cast<long long>(kStuckMs.count()));
          thread.reported_stuck = true;
        }
        return true;
      });
    }

    uint64_t EarliestWake() const {
      uint64_t earliest = UINT64_MAX;
      for (const auto& [id, thread] : threads) {
        if (thread.pausing) earliest = std::min(earliest, thread.wake_ms);
      }
      return earliest;
    }
  };

  // The clocks a thread takes part in, forgotten by each when the thread ends. It hangs on a
  // thread-specific key of its own rather than being a thread_local object: MinGW may free a
  // thread_local's storage before its destructor runs.
  struct Membership {
    std::thread::id thread;
    std::vector<std::weak_ptr<Shared>> clocks;
  };

  static void ThreadEnded(void* data) {
    const std::unique_ptr<Membership> membership(static_cast<Membership*>(data));
    for (const std::weak_ptr<Shared>& weak : membership->clocks) {
      if (const std::shared_ptr<Shared> shared = weak.lock()) {
        std::lock_guard guard(shared->lock);
        shared->Forget(membership->thread);
      }
    }
  }

  static pthread_key_t MembershipKey() {
    static const pthread_key_t key = [] {
      pthread_key_t created{};
      pthread_key_create(&created, &ThreadEnded);
      return created;
    }();
    return key;
  }

  // The calling thread's entry, added on its first pause; called with the lock held.
  Thread& Touch() {
    const auto [entry, added] = shared_->threads.try_emplace(std::this_thread::get_id());
    if (added) {
      auto* membership = static_cast<Membership*>(pthread_getspecific(MembershipKey()));
      if (membership == nullptr) {
        membership = new Membership{std::this_thread::get_id(), {}};
        pthread_setspecific(MembershipKey(), membership);
      }
      membership->clocks.push_back(shared_);
    }
    entry->second.active = std::chrono::steady_clock::now();
    return entry->second;
  }

  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

}  // namespace tandor::testing
