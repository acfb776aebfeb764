// Loading the flash programmer over DMSS into a device in its boot downloader, and starting it.
#pragma once

#include "service/port_record.h"

namespace tandor {

class ChannelContext;

[[nodiscard]] bool LoadProgrammerDmss(const ChannelContext& context);
[[nodiscard]] bool JumpToProgrammer(const ChannelContext& context, PortRecord& record);

}  // namespace tandor
