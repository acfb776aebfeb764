// Writing one image of a download list: the image is opened on the device (open multi-image) and
// its file streamed by the transfer method of its entry's dlType.
#pragma once

#include <cstddef>
#include <cstdint>

#include "config/image_entry.h"
#include "service/image_progress.h"

namespace tandor {

class ChannelContext;

// The transfer methods by dlType.
namespace transfer_method {
inline constexpr int32_t kNormal = 0;        // framed writes, each answered before the next
inline constexpr int32_t kStreamAsy = 1;     // framed writes, several in flight
inline constexpr int32_t kHighSpeedQsc = 2;  // not supported
inline constexpr int32_t kHighSpeedMdm = 3;  // raw 32 MiB chunks with a CRC-16
inline constexpr int32_t kChecksumDl = 4;    // raw 128 KiB blocks with an additive checksum
}  // namespace transfer_method

// A header image (bHdFile 1) is the open multi-image payload itself, which holds this much.
inline constexpr size_t kHeaderImageMaxBytes = 1024;

// Opens the image on the channel's device and writes it; true: written; false: failed (the reason
// went out as a hint, or is in the channel packet's LastError). `progress` gains the image's
// weight.
[[nodiscard]] bool WriteImage(const ChannelContext& context, const ImageEntry& entry,
                              ImageProgress& progress);

// The open multi-image step alone. true: opened, or nothing to open (OpenCode 0).
[[nodiscard]] bool OpenImageOnDevice(const ChannelContext& context, const ImageEntry& entry);

}  // namespace tandor
