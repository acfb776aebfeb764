/*
 * Gives the process one shared Clock on POSIX. Ticks are milliseconds of the monotonic steady
 * clock, pauses sleep the calling thread, and wall time comes from the system clock.
 */
#include <chrono>
#include <thread>

#include "platform/clock.h"

namespace tandor {
namespace {

class PosixSystemClock final : public Clock {
 public:
  uint32_t TickCount() override {
    const auto since_boot = std::chrono::steady_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_boot).count();
    // The cast keeps the low 32 bits, so the tick count wraps after about 49.7 days of
    // steady-clock time.
    return static_cast<uint32_t>(ms);
  }

  void Pause(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

  std::chrono::system_clock::time_point WallTime() override {
    return std::chrono::system_clock::now();
  }
};

}  // namespace

Clock& SystemClock() {
  static PosixSystemClock clock;
  return clock;
}

}  // namespace tandor
