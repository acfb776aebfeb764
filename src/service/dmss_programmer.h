// Loading the flash programmer over DMSS into a device in its boot downloader, and starting it.
#pragma once

#include "service/port_record.h"

namespace tandor {

class CDownloadService;

bool LoadProgrammerDmss(CDownloadService& service, int channel);
bool JumpToProgrammer(CDownloadService& service, PortRecord& record);

}  // namespace tandor
