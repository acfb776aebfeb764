// The streaming download codec spoken by the flash programmer. Fields are little-endian, except
// the value of the 0x1D and 0x28 requests (HsdlValue), which goes most significant byte first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "link/protocol_codec.h"

namespace tandor {

namespace streaming {

inline constexpr uint8_t kHello = 0x01;
inline constexpr uint8_t kHelloReply = 0x02;
inline constexpr uint8_t kStreamWrite = 0x07;
inline constexpr uint8_t kNop = 0x09;
inline constexpr uint8_t kReset = 0x0B;
inline constexpr uint8_t kError = 0x0D;
inline constexpr uint8_t kClose = 0x15;
inline constexpr uint8_t kSecurityMode = 0x17;
inline constexpr uint8_t kPartitionTable = 0x19;
inline constexpr uint8_t kPartitionTableReply = 0x1A;
inline constexpr uint8_t kOpenMultiImage = 0x1B;
inline constexpr uint8_t kHsdlRequest = 0x1D;
inline constexpr uint8_t kChecksumRequest = 0x28;

inline constexpr std::string_view kHelloMagic = "QCOM fast download protocol host";
inline constexpr uint8_t kHelloVersion = 0x02;
inline constexpr uint8_t kHelloCompatibleVersion = 0x02;
inline constexpr uint8_t kHelloFeatureBits = 0x03;
// Hello reply: the identifier's length byte and its first character.
inline constexpr size_t kIdentifierLengthOffset = 43;
inline constexpr size_t kIdentifierOffset = 44;

// CommandRecord fields after the code.
inline constexpr size_t kWriteAddressOffset = 1;  // 32-bit
inline constexpr size_t kWriteLengthOffset = 5;   // 32-bit; its low 16 bits count
inline constexpr size_t kWriteDataOffset = 9;
inline constexpr size_t kModeOffset = 1;       // security mode
inline constexpr size_t kImageTypeOffset = 1;  // open multi-image
// ResponseRecord: the four bytes after the code of an error reply.
inline constexpr size_t kErrorCodeOffset = 1;
// Partition table reply: its status byte; 1 says the device's table differs from the one sent.
inline constexpr size_t kPartitionStatusOffset = 1;
inline constexpr uint8_t kPartitionAccepted = 0;
inline constexpr uint8_t kPartitionDiffers = 1;

}  // namespace streaming

// The text of a streaming error code.
std::string_view StreamingErrorText(uint32_t code);

class StreamingCodec final : public ProtocolCodec {
 public:
  bool BuildRequest(CPacket& packet, uint8_t trailing_byte) const override;
  bool ParseResponse(CPacket& packet) const override;
  // The streaming error table, used by UnframeRaw for 0x0D replies.
  std::string ErrorText(uint32_t code) const override;
};

bool BuildStreamingRequest(CPacket& packet, uint8_t trailing_byte);
bool ParseStreamingResponse(CPacket& packet);

}  // namespace tandor
