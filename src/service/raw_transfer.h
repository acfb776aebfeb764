// The two raw image transfers, which leave the framed request/acknowledge dialogue of the
// streaming protocol for a byte stream guarded by a check value. After a start request with the
// image's length, the programmer announces each piece with a ready frame, answers the piece with
// its check result and then reports the addresses it has written:
// - HIGHSPEED_MDM: chunks of up to 32 MiB, each followed by its CRC-16 (replies 0x1E);
// - CHECKSUMDL: blocks of up to 128 KiB, each followed by a 32-bit additive checksum (replies
//   0x29).
// A chunk or block whose check value the device reports as mismatching (a result reply without
// its "matched" flag) is sent once more after a fresh ready frame; a second mismatch ends the
// image.
// Every failure is reported as a hint and ends the image; the device is then left in its raw
// receive state for the caller to end the operation.
#pragma once

#include <cstdint>

#include "config/image_entry.h"
#include "service/image_progress.h"

namespace tandor {

class ChannelContext;

inline constexpr uint32_t kHighSpeedChunkBytes = 0x02000000;
inline constexpr uint32_t kChecksumBlockBytes = 0x20000;

// true: written.
[[nodiscard]] bool WriteHighSpeedMdm(const ChannelContext& context, const ImageEntry& entry,
                                     ImageProgress& progress);
[[nodiscard]] bool WriteChecksumDl(const ChannelContext& context, const ImageEntry& entry,
                                   ImageProgress& progress);

}  // namespace tandor
