// The first phase of the download body: a device in its normal firmware is switched to the boot
// downloader and found again on its new port; the flash programmer is then loaded (by Sahara
// here, by DMSS in dmss_programmer.h) unless it already runs.
#pragma once

#include "service/port_record.h"

namespace tandor {

class ChannelContext;

// 1 when the programmer runs and answers; 0 failed (the error code is set).
int EnterProgrammer(const ChannelContext& context, PortRecord& record);
int EnterDownloadMode(const ChannelContext& context, PortRecord& record);
int SaharaLoadProgrammer(const ChannelContext& context);

}  // namespace tandor
