/*
 * Keeps each channel's mode flags. GrowTo grows all three lists together under lock_, while
 * SetModes and the Sahara flag write without it. The Sahara flag sits in a fixed array and ignores
 * channels at or past kCapacity.
 */
#include "service/channel_modes.h"

namespace tandor {

void ChannelModes::GrowTo(size_t channel) {
  std::lock_guard guard(lock_);
  programmer_.GrowTo(channel);
  boot_.GrowTo(channel);
  probed_.GrowTo(channel);
}

void ChannelModes::SetModes(size_t channel, bool boot, bool programmer) {
  boot_.Set(channel, boot ? 1 : 0);
  programmer_.Set(channel, programmer ? 1 : 0);
}

bool ChannelModes::SaharaImagePending(size_t channel) const {
  return channel < kCapacity && sahara_image_pending_[channel].load() != 0;
}

void ChannelModes::SetSaharaImagePending(size_t channel, bool pending) {
  if (channel < kCapacity) sahara_image_pending_[channel].store(pending ? 1 : 0);
}

}  // namespace tandor
