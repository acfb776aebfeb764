/*
 * Replays each simulator link event onto the bound's clock, so events must arrive in the order
 * they happened.
 */
#include "link_timeline.h"

#include <algorithm>

namespace tandor::bench {

void LinkTimeline::Add(const sim::LinkEvent& event) {
  switch (event.kind) {
    case sim::LinkEvent::Kind::kWrite:
      // A write occupies the host for its whole transfer.
      now_us_ += link_.TransferUs(event.bytes);
      return;
    case sim::LinkEvent::Kind::kOutput: {
      // Outputs are queued while the device takes the request in, right after its write.
      const uint64_t start = std::max(now_us_ + link_.latency_us + turnaround_us_, output_free_us_);
      output_free_us_ = start + link_.TransferUs(event.bytes);
      // Kept per output number so a later read can wait for that arrival.
      arrival_us_[event.output] = output_free_us_;
      return;
    }
    case sim::LinkEvent::Kind::kRead:
      // A read of an unrecorded output leaves the clock unchanged.
      if (const auto arrival = arrival_us_.find(event.output); arrival != arrival_us_.end()) {
        now_us_ = std::max(now_us_, arrival->second);
      }
      return;
    case sim::LinkEvent::Kind::kSilence:
      // Silence counts in both the bound and its waited part.
      now_us_ += event.us;
      waited_us_ += event.us;
      return;
  }
}

}  // namespace tandor::bench
