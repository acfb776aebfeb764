// How the steps wait for the device to do something (leave the bus, show its new port, start the
// programmer, boot its firmware). By default each such wait watches for the event itself: it polls
// at a short step and ends as soon as the event is seen, but never later than the fixed time the
// design gives that step, so a device that needs the whole time still gets it. The design's fixed
// waits stay available (the setting ITEM_DESIGN_WAITS, the command line's --design-waits) for a
// device that turns out to need them: then every wait is the design's, to the millisecond.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>

#include "config/download_service_config.h"
#include "platform/clock.h"

namespace tandor {

enum class WaitPolicy {
  kAdaptive,  // wait for the device's event, within the design's time
  kDesign     // the design's fixed pauses
};

inline WaitPolicy WaitPolicyOf(const DownloadServiceConfig& config) {
  return config.ITEM_DESIGN_WAITS != 0 ? WaitPolicy::kDesign : WaitPolicy::kAdaptive;
}

// The poll step of an adaptive wait. 100 ms is the shortest pause a scaled clock still shortens
// (ScaledClock::kScaledPauseMs), so that a run against the simulator with shortened device times
// keeps each wait's bound in proportion to the device's pace.
inline constexpr uint32_t kEventStepMs = 100;

struct EventWait {
  // The design's time for the step: the wait ends when this has passed.
  uint32_t bound_ms = 0;
  uint32_t step_ms = kEventStepMs;
};

// Asks `seen` until it holds, pausing `wait.step_ms` between two asks (the last pause cut to what
// is left), until `wait.bound_ms` have passed; `seen` is asked once more at the end. The time is
// counted as the pauses asked for plus the time the asks took on the clock: pauses at their
// nominal length keep the bound in step with a scaled clock, as the design's fixed pauses are,
// and asks that wait for a reply use the bound up as the design's polls do.
// `waited_ms` carries the time counted across the waits of one step: in, what earlier waits used
// of the same bound; out, that plus this wait's time. true: the event was seen.
template <typename Seen>
bool AwaitEvent(Clock& clock, const EventWait& wait, uint32_t& waited_ms, Seen&& seen) {
  for (;;) {
    const uint32_t asked = clock.TickCount();
    const bool done = seen();
    waited_ms += ElapsedMs(asked, clock.TickCount());
    if (done) return true;
    if (waited_ms >= wait.bound_ms || wait.step_ms == 0) return false;
    const uint32_t pause_ms = std::min(wait.step_ms, wait.bound_ms - waited_ms);
    clock.Pause(pause_ms);
    waited_ms += pause_ms;
  }
}

template <typename Seen>
bool AwaitEvent(Clock& clock, const EventWait& wait, Seen&& seen) {
  uint32_t waited_ms = 0;
  return AwaitEvent(clock, wait, waited_ms, std::forward<Seen>(seen));
}

}  // namespace tandor
