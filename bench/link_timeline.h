// The protocol bound of a recorded run: how long the same traffic takes on the link model with a
// host that adds nothing of its own. Fed with the simulator's link events in the order they
// happened, and with the host's long pauses (100 ms or more: the device waits the tool must
// keep), it replays the traffic:
// - a host write takes its transfer time, and the host can do nothing else meanwhile;
// - a device output starts the link latency (plus the device's turnaround) after the request
//   before it arrived, or when the previous output is off the wire, and takes its transfer time;
// - a host read of an output waits until that output has arrived, and no longer;
// - a host wait with nothing on its way (the device is silent: a reply timeout) and a long host
//   pause keep their length.
// What the real run spent beyond this is the host's own delay.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "link_model.h"
#include "simulated_device.h"

namespace tandor::bench {

class LinkTimeline {
 public:
  LinkTimeline(const sim::LinkModel& link, uint64_t device_turnaround_us)
      : link_(link), turnaround_us_(device_turnaround_us) {}

  void Add(const sim::LinkEvent& event);
  void AddHostPause(uint64_t us) {
    now_us_ += us;
    waited_us_ += us;
  }

  // The bound so far, in microseconds.
  uint64_t NowUs() const { return now_us_; }
  // The part of it spent in host pauses and silences.
  uint64_t WaitedUs() const { return waited_us_; }

 private:
  sim::LinkModel link_;
  uint64_t turnaround_us_;
  uint64_t now_us_ = 0;
  uint64_t waited_us_ = 0;
  uint64_t output_free_us_ = 0;  // when the device's side of the link is free again
  std::unordered_map<uint64_t, uint64_t> arrival_us_;  // output number -> arrival at the host
};

}  // namespace tandor::bench
