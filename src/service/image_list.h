// With the flash programmer running: security mode, the partition table and every image of a
// download list, one after another.
#pragma once

#include <cstdint>

#include "service/port_record.h"

namespace tandor {

class CDownloadService;

// Hint, progress `percent`, then the step; failure reports its key and sets error code 10.
bool SecurityModeStep(CDownloadService& service, int channel, int32_t percent);
bool PartitionStep(CDownloadService& service, int channel, int32_t percent);
bool SendPartitionTable(CDownloadService& service, int channel, bool override_table);
// The main image list of a full download (progress from 21).
bool WriteMainImageList(CDownloadService& service, int channel);
// The repair image list (progress from 3).
bool DownloadImageList(CDownloadService& service, const PortRecord& record);
// The whole download body: programmer, security mode, partition table, main image list.
bool DownloadBody(CDownloadService& service, PortRecord& record);

}  // namespace tandor
