// The bookkeeping of StreamAsy: the offsets of the stream writes sent and not yet acknowledged
// (pending, oldest first) and of those whose acknowledgement was skipped or never came (missing,
// in the order found), which are sent again one by one at the end of the image.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tandor {

class StreamAckWindow {
 public:
  static constexpr size_t kPendingCapacity = 64;
  static constexpr size_t kMissingCapacity = 6000;

  StreamAckWindow() { missing_.reserve(kMissingCapacity); }

  // Records a write sent at `offset`. false when the pending list is full.
  bool Sent(uint32_t offset);
  // Takes the device's acknowledged addresses in order: each one found in the pending list moves
  // the offsets before it to the missing list and leaves the list after it; an address that is not
  // pending is ignored. false when the missing list would grow past its capacity (the image then
  // fails; the list keeps what it held).
  bool Match(std::span<const uint32_t> addresses);
  // Gives up waiting: everything pending becomes missing. false as for Match.
  bool GiveUpPending();

  size_t pending() const { return pending_count_; }
  std::span<const uint32_t> missing() const { return missing_; }

 private:
  bool MoveToMissing(size_t count);

  std::array<uint32_t, kPendingCapacity> pending_{};
  size_t pending_count_ = 0;
  std::vector<uint32_t> missing_;
};

}  // namespace tandor
