// The old DIAG file-system command 0x59. No flow of the tool sends it; the DIAG codec builds and
// decodes it so that the command set covers every code the device may answer. Its requests are
// never retried by Transact (a failed file operation must not run twice).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tandor {

class CPacket;

namespace fs_op {
inline constexpr uint8_t kLastOperation = 11;
// CommandRecord: operation, a 16-bit count of parameter bytes, the parameter bytes as they go on
// the wire.
inline constexpr size_t kOperationOffset = 1;
inline constexpr size_t kParameterLengthOffset = 2;
inline constexpr size_t kParametersOffset = 4;
// Reply and ResponseRecord: operation, status, then (record only) a 16-bit count of the reply's
// remaining bytes and those bytes.
inline constexpr size_t kReplyStatusOffset = 2;
inline constexpr size_t kReplyFieldLengthOffset = 3;
inline constexpr size_t kReplyFieldsOffset = 5;
}  // namespace fs_op

// The text of a status of the old file-system command.
std::string_view EfsErrorText(uint32_t status);

// Appends 0x59, the operation (0 to 11) and its parameters; false for an unknown operation.
bool BuildFsOpRequest(CPacket& packet);
// Stores the reply in ResponseRecord; succeeds for status 0, else LastError = its text.
bool ParseFsOpResponse(CPacket& packet);

}  // namespace tandor
