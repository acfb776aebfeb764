/*
 * Sent appends to a fixed array of pending offsets. Match and GiveUpPending move offsets from its
 * front into the missing vector through MoveToMissing. MoveToMissing refuses the whole move rather
 * than go past kMissingCapacity, so missing stays within the capacity reserved by the constructor.
 */
#include "service/stream_ack_window.h"

#include <algorithm>

namespace tandor {

bool StreamAckWindow::Sent(uint32_t offset) {
  if (pending_count_ == pending_.size()) return false;
  pending_[pending_count_++] = offset;
  return true;
}

bool StreamAckWindow::MoveToMissing(size_t count) {
  if (count > kMissingCapacity - missing_.size()) return false;
  missing_.insert(missing_.end(), pending_.begin(), pending_.begin() + count);
  return true;
}

bool StreamAckWindow::Match(std::span<const uint32_t> addresses) {
  for (const uint32_t address : addresses) {
    const auto pending_end = pending_.begin() + pending_count_;
    const auto found = std::find(pending_.begin(), pending_end, address);
    if (found == pending_end) continue;
    const auto skipped = static_cast<size_t>(found - pending_.begin());
    if (!MoveToMissing(skipped)) return false;
    // Example: pending 10, 20, 30, 40 and an acknowledgement of 30 give skipped 2. Then 10 and 20
    // go to missing, 40 moves to the front and the count drops from 4 to 1.
    std::copy(found + 1, pending_end, pending_.begin());
    pending_count_ -= skipped + 1;
  }
  return true;
}

bool StreamAckWindow::GiveUpPending() {
  if (!MoveToMissing(pending_count_)) return false;
  pending_count_ = 0;
  return true;
}

}  // namespace tandor
