// With the flash programmer running: security mode, the partition table and every image of a
// download list, one after another.
#pragma once

#include <cstdint>
#include <span>

#include "config/image_entry.h"
#include "service/port_record.h"

namespace tandor {

class ChannelContext;

// Hint, progress `percent`, then the step; failure reports its key and sets error code 10.
[[nodiscard]] bool SecurityModeStep(const ChannelContext& context, int32_t percent);
[[nodiscard]] bool PartitionStep(const ChannelContext& context, int32_t percent);
[[nodiscard]] bool SendPartitionTable(const ChannelContext& context, bool override_table);
// The main image list of a full download (progress from 21).
[[nodiscard]] bool WriteMainImageList(const ChannelContext& context,
                                      std::span<const ImageEntry> images);
// The repair image list (progress from 3), its progress going on from the channel's earlier
// repairs.
[[nodiscard]] bool DownloadImageList(const ChannelContext& context,
                                     std::span<const ImageEntry> images);
// The whole download body: programmer, security mode, partition table, then `images` (the main
// image list).
[[nodiscard]] bool DownloadBody(const ChannelContext& context, PortRecord& record,
                                std::span<const ImageEntry> images);

}  // namespace tandor
