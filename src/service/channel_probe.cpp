#include "service/channel_probe.h"

#include "device/channel_command_table.h"
#include "service/download_service.h"

namespace tandor {

bool InitPort(CDownloadService& service, int channel, int com) {
  CPacket& packet = service.packet(channel);
  if (RunChannelCommand(packet, channel_command::kPortOpen) == 1) {
    RunChannelCommand(packet, channel_command::kClosePort);
  }
  // The Sahara boot downloader starts talking by itself; raising DTR would restart it.
  const bool sahara = service.config().ITEM_DL_armprg_type_Sahara != 0;
  return (sahara ? packet.OpenPortNoDtr(com) : packet.OpenPort(com)) == 1;
}

}  // namespace tandor
