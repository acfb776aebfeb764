// The first phase of the download body: a device in its normal firmware is switched to the boot
// downloader and found again on its new port; the flash programmer is then loaded (by Sahara
// here, by DMSS in dmss_programmer.h) unless it already runs.
#pragma once

#include "service/port_record.h"

namespace tandor {

class ChannelContext;

// true when the programmer runs and answers; false: failed (the error code is set).
[[nodiscard]] bool EnterProgrammer(const ChannelContext& context, PortRecord& record);
[[nodiscard]] bool EnterDownloadMode(const ChannelContext& context, PortRecord& record);
[[nodiscard]] bool SaharaLoadProgrammer(const ChannelContext& context);

}  // namespace tandor
