#include <windows.h>

#include "platform/clock.h"

namespace tandor {
namespace {

// GetTickCount wraps after 49.7 days exactly as Clock::TickCount promises; Sleep is the pause.
// The scaling of long pauses (TANDOR_TIME_SCALE) is ScaledClock's, the same on every platform.
class Win32SystemClock final : public Clock {
 public:
  uint32_t TickCount() override { return ::GetTickCount(); }
  // Sleep(INFINITE) would never return; the longest pause is one millisecond shorter.
  void Pause(uint32_t ms) override { ::Sleep(ms == INFINITE ? INFINITE - 1 : ms); }
  std::chrono::system_clock::time_point WallTime() override {
    return std::chrono::system_clock::now();
  }
};

}  // namespace

Clock& SystemClock() {
  static Win32SystemClock clock;
  return clock;
}

}  // namespace tandor
