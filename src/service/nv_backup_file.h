// The NV backup file ("Channel0.nv" for channel 0): one 136-byte record per saved NV item, in the
// order of the id list, with no header, trailer or checksum. The backup writes it, the restore
// (after the images, or in a later run from the "SaveNV" copy) reads it back.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "device/nv_items.h"

namespace tandor {

// Record layout, numbers little-endian.
namespace nv_file {
inline constexpr size_t kRecordSize = 136;
inline constexpr size_t kIdOffset = 0;  // 16-bit item id
inline constexpr size_t kFirstReservedOffset = 2;
inline constexpr size_t kDataOffset = 4;  // the 128 data bytes as read; all 0 when the read failed
inline constexpr size_t kStatusOffset = 132;  // 0, the device's NV status, or 0xFFFF: no reply
inline constexpr size_t kSecondReservedOffset = 134;
// A file holds at most this many records: every 16-bit id twice is far beyond any item list, so a
// longer file is no backup.
inline constexpr size_t kMaxRecords = 2 * 65536;
}  // namespace nv_file

using NvFileRecord = std::array<uint8_t, nv_file::kRecordSize>;

NvFileRecord MakeNvFileRecord(uint16_t id, ConstNvData data, uint16_t status);
uint16_t NvFileRecordId(const NvFileRecord& record);
uint16_t NvFileRecordStatus(const NvFileRecord& record);
ConstNvData NvFileRecordData(const NvFileRecord& record);
// The whole records of `contents`, in order (bytes after the last whole record are left out).
std::vector<NvFileRecord> NvFileRecords(std::span<const uint8_t> contents);

// Why `contents` cannot be a whole NV backup file; empty when every record is one the backup
// could have written (the file's length is a positive multiple of the record size within the
// bound, and every reserved field is 0).
std::string CheckNvBackupFile(std::span<const uint8_t> contents);

}  // namespace tandor
