// A per-channel list of 32-bit flags that grows on demand up to the channel index. The growth is
// made under the service's lock; entries are read and written by the channel's own worker. Entries
// live in a fixed array, so a growth never moves an entry another thread is reading.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace tandor {

template <size_t Capacity>
class ChannelFlagList {
 public:
  // Number of entries the list holds now.
  size_t size() const { return size_.load(); }
  // Makes room for entry `index` (new entries 0). The caller holds the service's lock.
  void GrowTo(size_t index) {
    if (index >= Capacity) return;
    while (size_.load() <= index) {
      entries_[size_.load()].store(0);
      size_.fetch_add(1);
    }
  }
  // 0 for an entry the list does not hold yet.
  int32_t Get(size_t index) const { return index < size() ? entries_[index].load() : 0; }
  // Writes an entry the list holds; an entry it does not hold yet stays 0.
  void Set(size_t index, int32_t value) {
    if (index < size()) entries_[index].store(value);
  }

 private:
  std::array<std::atomic<int32_t>, Capacity> entries_{};
  std::atomic<size_t> size_{0};
};

}  // namespace tandor
