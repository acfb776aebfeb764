/*
 * Scales long pauses, turns the TANDOR_TIME_SCALE text into a time scale, and builds the one
 * process-wide default clock from it; the virtual clock's wall time counts from a fixed epoch.
 */
#include "platform/clock.h"

#include <cmath>
#include <cstdlib>

namespace tandor {

ScaledClock::ScaledClock(Clock& base, double scale) : base_(base), scale_(scale) {}

void ScaledClock::Pause(uint32_t ms) {
  if (ms < kScaledPauseMs) {
    base_.Pause(ms);
    return;
  }
  // Example: 180000 ms at scale 0.5 becomes 90000 ms; the cap keeps the cast to uint32_t in range.
  const double scaled = std::round(static_cast<double>(ms) * scale_);
  const double bounded = std::fmin(scaled, static_cast<double>(UINT32_MAX));
  base_.Pause(static_cast<uint32_t>(bounded));
}

std::optional<double> TimeScaleValue(const char* text) {
  if (text == nullptr || *text == '\0') return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  // Refuses a text with anything after the number, such as "2x", and infinities or NaN.
  if (end == text || *end != '\0' || !std::isfinite(value)) return std::nullopt;
  if (value <= 0.0 || value > kMaxTimeScale) return std::nullopt;
  return value;
}

double ParseTimeScale(const char* text) {
  return TimeScaleValue(text).value_or(1.0);
}

double TimeScaleFromEnvironment() {
  return ParseTimeScale(std::getenv("TANDOR_TIME_SCALE"));
}

Clock& DefaultClock() {
  // Built on the first call, so the environment variable is read only once.
  static ScaledClock clock(SystemClock(), TimeScaleFromEnvironment());
  return clock;
}

std::chrono::system_clock::time_point VirtualClock::WallTime() {
  // A fixed epoch keeps texts that show a date reproducible in tests.
  return std::chrono::system_clock::time_point{} + std::chrono::milliseconds(now_ms_.load());
}

}  // namespace tandor
