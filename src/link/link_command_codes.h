// The few command codes the link layer itself must know; everything else about a command belongs
// to its codec in the device layer. The exchange rules depend on these codes (an NV access is
// given longer to settle, a failed 0x59 is never sent twice), and the raw reads of the fast
// transfers decode their replies without a codec: one read may hold several replies, each acted
// on as it comes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tandor::link_code {

// DIAG requests.
inline constexpr uint8_t kDiagNvRead = 0x26;
inline constexpr uint8_t kDiagNvWrite = 0x27;
inline constexpr uint8_t kDiagFsOp = 0x59;  // a failed reply is final: the file operation ran

// Streaming requests and replies.
inline constexpr uint8_t kStreamWrite = 0x07;
inline constexpr uint8_t kStreamBlockWritten = 0x08;  // then the 32-bit address written
inline constexpr uint8_t kStreamError = 0x0D;         // then the 32-bit error code
inline constexpr uint8_t kStreamHsdlReply = 0x1E;
inline constexpr uint8_t kStreamChecksumReply = 0x29;
// The status replies (0x1E, 0x29): the code and the four bytes after it (status, flag, two more).
inline constexpr size_t kStatusReplyBytes = 5;
inline constexpr size_t kStatusByte = 1;
inline constexpr size_t kFlagByte = 2;

}  // namespace tandor::link_code
