// After the images: restarting the device out of the flash programmer into its new firmware and
// waiting for its diagnostic port, and the closing steps of an upgrade (download-mode setting,
// autorun, reset).
#pragma once

#include <cstdint>

#include "service/port_record.h"

namespace tandor {

class ChannelContext;

// true when the device answers on its diagnostic port again; `record.port` then holds its number.
[[nodiscard]] bool ResetMobileSDP(const ChannelContext& context, PortRecord& record);
// true when all three steps were done, false when one failed.
[[nodiscard]] bool AfterDownload(const ChannelContext& context);
// true when the reset was accepted.
[[nodiscard]] bool ResetMobileDMP(const ChannelContext& context);

}  // namespace tandor
