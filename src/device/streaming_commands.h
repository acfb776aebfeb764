// Commands of the flash programmer's streaming download protocol: hello, security mode,
// partition table, open multi-image, stream writes, close and reset. The flows decide the order;
// the programmer answers a command out of order with "Command out of sequence".
#pragma once

#include <cstdint>
#include <span>

#include "device/streaming_codec.h"
#include "link/packet.h"

namespace tandor {

inline constexpr int kStreamWriteAttempts = 5;

// The flash identifier of the reply into `identifier` (cut to its size), its length into
// `length`.
int StreamingHello(CPacket& packet, std::span<uint8_t> identifier, size_t& length);
// The same, with the reply awaited only `timeout_ms`: for asking a programmer that may still be
// starting whether it is up.
int StreamingHelloWithin(CPacket& packet, uint32_t timeout_ms, std::span<uint8_t> identifier,
                         size_t& length);
int StreamingSecurityMode(CPacket& packet, uint8_t mode);
// Sends the table; when the device reports a different table, sends it again with the override
// set. `override_table` is the caller's starting choice.
int StreamingPartitionTable(CPacket& packet, bool override_table, std::span<const uint8_t> table);
int StreamingOpenMultiImage(CPacket& packet, uint8_t image_type, std::span<const uint8_t> payload);
// Writes `data` (at most 1024 bytes) to `address`, up to five attempts one second apart.
int StreamWrite(CPacket& packet, std::span<const uint8_t> data, uint32_t address);
int StreamingNop(CPacket& packet);
int StreamingClose(CPacket& packet);
int StreamingReset(CPacket& packet);

}  // namespace tandor
