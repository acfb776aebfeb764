// After the images: restarting the device out of the flash programmer into its new firmware and
// waiting for its diagnostic port, and the closing steps of an upgrade (download-mode setting,
// autorun, reset).
#pragma once

#include <cstdint>

#include "service/port_record.h"

namespace tandor {

class CDownloadService;

// 1 when the device answers on its diagnostic port again; `record.port` then holds its number.
int ResetMobileSDP(CDownloadService& service, PortRecord& record);
// 0 when all three steps were done, 1 when one failed.
int AfterDownload(CDownloadService& service, PortRecord record);
// 0 when the reset was accepted, -1 when not.
int ResetMobileDMP(CDownloadService& service, const PortRecord& record);

}  // namespace tandor
