// What the service knows of each channel's device between operations: the three per-channel flag
// lists (grown on demand up to the channel index, new entries 0) and whether a device in Sahara
// announced an image transfer pending. The growth of the lists is guarded by the service's one
// lock, which also serialises the programmer starts of all channels; a channel's entries are read
// and written by that channel's worker only.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "service/channel_flags.h"
#include "service/channel_service.h"

namespace tandor {

class ChannelModes {
 public:
  static constexpr size_t kCapacity = RAREderuZedivavoZozoriz::kChannelCount;
  using FlagList = ChannelFlagList<kCapacity>;

  // The service's lock: the growth of the lists and the programmer starts.
  std::mutex& lock() { return lock_; }
  // Grows the programmer, boot and probed lists, in this order, up to `channel`, under the lock.
  void GrowTo(size_t channel);

  // The port answered as a boot-loader port.
  bool BootMode(size_t channel) const { return boot_.Get(channel) != 0; }
  // The port answered with the flash programmer running.
  bool ProgrammerMode(size_t channel) const { return programmer_.Get(channel) != 0; }
  // Neither flag: the device answered in its normal firmware (or was not looked at).
  bool NormalMode(size_t channel) const { return !BootMode(channel) && !ProgrammerMode(channel); }
  void SetModes(size_t channel, bool boot, bool programmer);
  // A device was found on the channel: later probes only look at it again.
  bool Probed(size_t channel) const { return probed_.Get(channel) != 0; }
  void SetProbed(size_t channel, bool probed) { probed_.Set(channel, probed ? 1 : 0); }
  // The device's Sahara hello announced an image transfer pending (mode 0).
  bool SaharaImagePending(size_t channel) const;
  void SetSaharaImagePending(size_t channel, bool pending);

  const FlagList& BootModeFlags() const { return boot_; }
  const FlagList& ProgrammerModeFlags() const { return programmer_; }
  const FlagList& ProbedFlags() const { return probed_; }

 private:
  std::mutex lock_;
  FlagList boot_;
  FlagList programmer_;
  FlagList probed_;
  std::array<std::atomic<int32_t>, kCapacity> sahara_image_pending_{};
};

}  // namespace tandor
