// Loading the flash programmer over DMSS into a device in its boot downloader, and starting it.
#pragma once

#include "service/port_record.h"

namespace tandor {

class ChannelContext;

bool LoadProgrammerDmss(const ChannelContext& context);
bool JumpToProgrammer(const ChannelContext& context, PortRecord& record);

}  // namespace tandor
