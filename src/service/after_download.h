// After the images: restarting the device out of the flash programmer into its new firmware and
// waiting for its diagnostic port, and the closing steps of an upgrade (download-mode setting,
// autorun, reset).
#pragma once

#include <cstdint>

#include "service/port_record.h"

namespace tandor {

class ChannelContext;

// 1 when the device answers on its diagnostic port again; `record.port` then holds its number.
int ResetMobileSDP(const ChannelContext& context, PortRecord& record);
// 0 when all three steps were done, 1 when one failed.
int AfterDownload(const ChannelContext& context);
// 0 when the reset was accepted, -1 when not.
int ResetMobileDMP(const ChannelContext& context);

}  // namespace tandor
