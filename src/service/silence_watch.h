// A device that answers nothing: left by a failed run with its programmer still waiting for the
// rest of a raw transfer, it takes every byte the tool sends as data and never replies. The
// steps that would wait for such a device (the download-mode switch's unlock with its three
// 15-s tries, the subsystem polls, the boot downloader's no-ops) would go on for minutes; it needs
// to be re-plugged, and the watch tells when to stop and say so.
#pragma once

#include <cstdint>

namespace tandor {

class SilenceWatch {
 public:
  // How long a device may give no reply at all, from the first look of the run, before it is
  // taken for one that needs re-plugging. Real time on the clock's tick count: a time scale
  // shortens pauses, not this bound.
  static constexpr uint32_t kLimitMs = 30000;

  // The watch starts: `tick` now, `answers` the replies the device gave so far.
  void Start(uint32_t tick, uint64_t answers);
  // Whether the device gave a reply since Start (true when no watch runs).
  bool Answered(uint64_t answers) const { return !running_ || answers != start_answers_; }
  // Whether the device has given no reply since Start for kLimitMs. Once true it stays true until
  // the next Start.
  bool Silent(uint32_t tick, uint64_t answers);
  bool tripped() const { return tripped_; }

 private:
  bool running_ = false;
  bool tripped_ = false;
  uint32_t start_tick_ = 0;
  uint64_t start_answers_ = 0;
};

}  // namespace tandor
