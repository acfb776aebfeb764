// Time as the rest of the system sees it: a millisecond tick count, pauses and wall time.
// Every wait in the system goes through a Clock, so that tests can run on a virtual clock and
// a run against the simulator can shorten the long device waits.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>

namespace tandor {

class Clock {
 public:
  virtual ~Clock() = default;

  // Milliseconds since an arbitrary start. Wraps at 2^32 like GetTickCount; compare two ticks
  // only through ElapsedMs.
  virtual uint32_t TickCount() = 0;

  // Waits at least `ms` milliseconds (a scaled clock may shorten long pauses, see ScaledClock).
  virtual void Pause(uint32_t ms) = 0;

  // Calendar time, for texts that show a date.
  virtual std::chrono::system_clock::time_point WallTime() = 0;
};

// Milliseconds from `since` to `now`, correct across one wrap of the tick count.
inline uint32_t ElapsedMs(uint32_t since, uint32_t now) {
  return now - since;
}

// The operating system's clock.
Clock& SystemClock();

// Pauses of kScaledPauseMs or more last `scale` times as long; shorter pauses (the polls inside an
// exchange) and the tick count stay real, so the exchange mechanics and reply timeouts do not
// change when the long device waits are shortened for a run against the simulator.
class ScaledClock final : public Clock {
 public:
  static constexpr uint32_t kScaledPauseMs = 100;

  ScaledClock(Clock& base, double scale);

  uint32_t TickCount() override { return base_.TickCount(); }
  void Pause(uint32_t ms) override;
  std::chrono::system_clock::time_point WallTime() override { return base_.WallTime(); }

  double scale() const { return scale_; }

 private:
  Clock& base_;
  double scale_;
};

// The largest time scale: a larger one would stretch the device waits past any use (the 180 s
// device wait to half an hour), and a huge one would make every wait endless.
inline constexpr double kMaxTimeScale = 10.0;

// The scale named by the environment variable TANDOR_TIME_SCALE: a valid scale, else 1.
double TimeScaleFromEnvironment();

// A time scale text's value: a number above 0 and at most kMaxTimeScale, the whole text;
// nullopt for anything else (also for no text).
std::optional<double> TimeScaleValue(const char* text);

// Parses a time scale text; anything but a valid scale (TimeScaleValue) gives 1.
double ParseTimeScale(const char* text);

// The clock the programs use: the system clock scaled by TANDOR_TIME_SCALE.
Clock& DefaultClock();

// A clock for tests and the in-process simulator: time stands still until something pauses, and a
// pause advances it at once. Safe to share between threads.
class VirtualClock final : public Clock {
 public:
  explicit VirtualClock(uint64_t start_ms = 0) : now_ms_(start_ms) {}

  uint32_t TickCount() override { return static_cast<uint32_t>(now_ms_.load()); }
  void Pause(uint32_t ms) override { now_ms_ += ms; }
  std::chrono::system_clock::time_point WallTime() override;

  // Milliseconds since the clock started, without the 32-bit wrap.
  uint64_t NowMs() const { return now_ms_.load(); }
  void Advance(uint64_t ms) { now_ms_ += ms; }

 private:
  std::atomic<uint64_t> now_ms_;
};

}  // namespace tandor
