/*
 * Defines the members of ChannelContext that are not inline: recording a failure, writing the
 * channel's mode flags at its own index, and the silence watch. Each silence call reads the
 * packet's answer count before taking the state's silence_lock, then passes it to SilenceWatch
 * under the lock, together with the clock's tick count where needed. The watcher's probe and the
 * worker's steps both reach the watch.
 */
#include "service/channel_context.h"

#include <utility>

namespace tandor {

// Returning false lets a step end with `return context.Fail(code);`.
bool ChannelContext::Fail(int32_t code) const {
  SetLastErrorCode(code);
  return false;
}

void ChannelContext::SetFailureReason(std::string reason) const {
  parts_.outcome.SetFailureReason(std::move(reason));
}

void ChannelContext::SetModes(bool boot, bool programmer) const {
  parts_.modes.SetModes(index(), boot, programmer);
}

void ChannelContext::SetSaharaImagePending(bool pending) const {
  parts_.modes.SetSaharaImagePending(index(), pending);
}

void ChannelContext::WatchForSilence() const {
  const uint64_t answers = packet().AnswerCount();
  std::lock_guard guard(state().silence_lock);
  state().silence.Start(clock().TickCount(), answers);
}

bool ChannelContext::DeviceAnswered() const {
  const uint64_t answers = packet().AnswerCount();
  std::lock_guard guard(state().silence_lock);
  return state().silence.Answered(answers);
}

bool ChannelContext::SilenceTripped() const {
  std::lock_guard guard(state().silence_lock);
  return state().silence.tripped();
}

bool ChannelContext::DeviceSilent() const {
  const uint64_t answers = packet().AnswerCount();
  bool tripped_before = false;
  {
    std::lock_guard guard(state().silence_lock);
    // Reading tripped before Silent() lets the re-plug text go out only on the first call that
    // finds silence; later calls return true quietly.
    tripped_before = state().silence.tripped();
    if (!state().silence.Silent(clock().TickCount(), answers)) return false;
  }
  // Logging and the failure reason are written after the lock is released.
  if (!tripped_before) {
    constexpr char kText[] =
        "The device answers nothing (it may still wait for the rest of an interrupted transfer): "
        "unplug it, plug it in again and run the update again. Its data is kept.";
    Log(kText);
    SetFailureReason(kText);
  }
  return true;
}

}  // namespace tandor
