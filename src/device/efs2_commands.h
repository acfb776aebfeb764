// EFS2 file commands (DIAG subsystem 0x13) for the calibration files in the device's embedded file
// system. Each writes its request itself in raw mode and checks the reply; on failure the packet
// mode goes back to DIAG. The device hands out descriptor 0 for the one file the tool has open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "link/packet.h"

namespace tandor {

namespace efs2 {
inline constexpr uint8_t kSubsystem = 0x13;
inline constexpr uint8_t kAlternateSubsystem = 0x3E;
// The file-system selector of EfsOpen that picks the alternate file system.
inline constexpr int kAlternateFileSystem = 2;
// Longest path in the ANSI code page, without its terminator.
inline constexpr size_t kMaxPathBytes = 60;
inline constexpr int32_t kErrnoNoSuchFile = 2;
inline constexpr size_t kMaxWriteBlock = 512;
// The kind of a file in the mode EfsStat reports: mode & kModeKindMask.
inline constexpr int32_t kModeKindMask = 0xF000;
inline constexpr int32_t kModeRegularFile = 0x8000;
inline constexpr int32_t kModeItemFile = 0xE000;
}  // namespace efs2

// An EFS errno with its meaning, "EFS errno 2 (No such file or directory)", for the reason of an
// operation the device refused. The device's errno values are the POSIX ones.
std::string EfsErrnoText(int32_t error);

// The reply fields of the last sequence block write.
struct EfsWriteReply {
  int32_t descriptor = 0;
  int32_t offset = 0;
  int32_t bytes_written = 0;
  int32_t error = 0;
};

// `error` is set whenever a reply came; `mode` and `size` only when it is 0.
int EfsStat(CPacket& packet, std::string_view path, int32_t& error, int32_t& mode, int32_t& size);
// Succeeds for descriptor 0 with errno 0, and for errno 2 (no such file) with any descriptor.
int EfsOpen(CPacket& packet, std::string_view path, bool for_reading, int file_system,
            int32_t& descriptor);
int EfsFstat(CPacket& packet, int32_t descriptor, int32_t& size);
// Reads up to `count` bytes at `offset` into `buffer`; `bytes_read` may be short at the end of
// the file. A reply claiming more bytes than it carries, than asked for or than `buffer` holds
// fails.
int EfsRead(CPacket& packet, int32_t descriptor, uint32_t count, uint32_t offset,
            std::span<uint8_t> buffer, uint32_t& bytes_read);
// Writes `data` (at most 512 bytes) at `offset` of the open file.
int EfsWriteSequenceBlock(CPacket& packet, std::span<const uint8_t> data, uint32_t offset,
                          EfsWriteReply* reply = nullptr);
int EfsClose(CPacket& packet);
// Reads an item file of at most `max_length` bytes into `buffer`.
int EfsGetItem(CPacket& packet, std::string_view path, uint32_t max_length, uint16_t sequence,
               std::span<uint8_t> buffer, uint32_t& length);
int EfsPutItem(CPacket& packet, std::span<const uint8_t> data, uint16_t value,
               std::string_view path);

}  // namespace tandor
