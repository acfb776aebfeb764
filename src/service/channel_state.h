// What the service keeps of one channel from one step of an operation to the next, and from one
// operation to the next: reached only through the channel's context.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "service/report.h"
#include "service/silence_watch.h"

namespace tandor {

struct ChannelState {
  // The firmware version read after an upgrade.
  std::string version_text;
  // 0 once the backup found the MAC "000000000000": the restore then does not write it back.
  int32_t wifi_mac_valid = 1;
  // The segment the DMSS programmer was loaded at; the jump starts it there.
  uint16_t dmss_start_segment = 0;
  // The weight of the repair images written so far while the program runs: a second repair goes
  // on from where the first one ended on the progress bar.
  int64_t repair_done_weight = 0;
  // What the running (or last) restore wrote back, reported when it ends.
  DataReport restored;
  // The watcher's probe and the worker's steps both start or ask the watch.
  std::mutex silence_lock;
  SilenceWatch silence;
};

}  // namespace tandor
