// Boot downloader commands: the DMSS requests that load and start the flash programmer, and the
// two Sahara packets the tool writes itself.
#pragma once

#include <cstdint>
#include <span>

#include "device/dmss_codec.h"
#include "link/packet.h"

namespace tandor {

using DmssParameterRecord = std::span<uint8_t, dmss::parameters::kSize>;

// Succeeds only on an ACK.
int DmssNop(CPacket& packet);
// On failure the record is zeroed.
int DmssGetParameters(CPacket& packet, DmssParameterRecord record);
// Writes `length` bytes of `data` to `address`. A block longer than `data` or than one request
// can carry is refused before anything is sent.
int DmssWriteBlock(CPacket& packet, std::span<const uint8_t> data, uint32_t address,
                   uint16_t length);
// Start execution at `segment`:0000 (the upper 16 bits of the programmer's start address).
int DmssGo(CPacket& packet, uint16_t segment);
int DmssGoExtended(CPacket& packet, uint16_t segment);

int SaharaSendHelloResponse(CPacket& packet);
// Writes the done packet and waits for its done response.
int SaharaSendDone(CPacket& packet);

}  // namespace tandor
