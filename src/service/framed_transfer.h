// The two framed image transfers: the streaming protocol's own write request (0x07, a 32-bit
// address and up to 1024 data bytes), answered by a block-written frame carrying the address.
// - Normal waits for every answer.
// - StreamAsy keeps up to five writes in flight, matches the answers as they come and sends the
//   writes whose answer was skipped or lost once more at the end, each waiting for its answer.
// Neither reports a failure itself: the channel packet's LastError carries the reason.
#pragma once

#include <cstddef>
#include <cstdint>

#include "config/image_entry.h"
#include "service/image_progress.h"

namespace tandor {

class ChannelContext;

// Writes in flight before StreamAsy waits for answers, and how long it waits for the window to
// drain.
inline constexpr size_t kStreamAsyWindow = 5;
inline constexpr uint32_t kStreamAsyDrainLimitMs = 15000;

// true: written. Called after the image was opened on the device.
[[nodiscard]] bool WriteNormal(const ChannelContext& context, const ImageEntry& entry,
                               ImageProgress& progress);
[[nodiscard]] bool WriteStreamAsy(const ChannelContext& context, const ImageEntry& entry,
                                  ImageProgress& progress);

}  // namespace tandor
