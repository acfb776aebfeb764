// The DMSS boot download codec. On the wire DMSS fields are big-endian; the records hold them
// least significant byte first, as every other record of the system does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "link/protocol_codec.h"

namespace tandor {

namespace dmss {

inline constexpr uint8_t kAck = 0x02;
inline constexpr uint8_t kNak = 0x03;
inline constexpr uint8_t kGo = 0x05;
inline constexpr uint8_t kNop = 0x06;
inline constexpr uint8_t kParameterRequest = 0x07;
inline constexpr uint8_t kParameters = 0x08;
inline constexpr uint8_t kVersion = 0x0D;
inline constexpr uint8_t kWriteBlock = 0x0F;
inline constexpr uint8_t kReply13 = 0x13;
inline constexpr uint8_t kGoExtended = 0x90;

// CommandRecord: go commands.
inline constexpr size_t kSegmentOffset = 1;   // 16-bit
inline constexpr size_t kGoOffsetOffset = 3;  // 16-bit
// CommandRecord: write block.
inline constexpr size_t kAddressOffset = 1;  // 32-bit
inline constexpr size_t kLengthOffset = 5;   // 16-bit
inline constexpr size_t kDataOffset = 7;
inline constexpr size_t kWriteHeaderSize = kDataOffset;

// ResponseRecord: NAK reason (16-bit) after the code; version: length and characters; 0x13: the
// five bytes after the code; parameters: the parameter record below after the code.
inline constexpr size_t kNakReasonOffset = 1;
inline constexpr size_t kVersionLengthOffset = 1;
inline constexpr size_t kVersionTextOffset = 2;
inline constexpr size_t kReply13Bytes = 5;
inline constexpr size_t kParameterRecordOffset = 1;

// The parameter record DmssGetParameters hands out: 212 bytes laid out with natural alignment.
namespace parameters {
inline constexpr size_t kVersion = 0;
inline constexpr size_t kMinimumVersion = 1;
inline constexpr size_t kMaxWriteSize = 4;  // the four reply bytes as they came
inline constexpr size_t kModel = 8;
inline constexpr size_t kFlashSizeCode = 9;
inline constexpr size_t kFlashSize = 12;  // 32-bit, in bytes
inline constexpr size_t kDeviceType = 16;
inline constexpr size_t kFlashName = 17;
inline constexpr size_t kFlashNameSize = 64;
inline constexpr size_t kDeviceName = kFlashName + kFlashNameSize;
inline constexpr size_t kDeviceNameSize = 128;
inline constexpr size_t kSize = 212;
inline constexpr uint8_t kLastFlashSizeCode = 6;
inline constexpr uint8_t kLastDeviceType = 34;
}  // namespace parameters

}  // namespace dmss

// The text of a NAK reason (empty for unknown reasons).
std::string_view DmssNakText(uint32_t reason);

class DmssCodec final : public ProtocolCodec {
 public:
  bool BuildRequest(CPacket& packet, uint8_t trailing_byte) const override;
  bool ParseResponse(CPacket& packet) const override;
};

bool BuildDmssRequest(CPacket& packet);
bool ParseDmssResponse(CPacket& packet);

}  // namespace tandor
