/*
 * Builds and parses the fixed-size records of the NV backup file. Each record holds a
 * little-endian item id, the item's data and a status at the nv_file offsets, and a file is a
 * plain run of such records. CheckNvBackupFile vets a whole file's contents, and NvFileRecords
 * splits them into records.
 */
#include "service/nv_backup_file.h"

#include <algorithm>

#include "platform/byte_order.h"
#include "platform/text_format.h"

namespace tandor {

using namespace nv_file;

NvFileRecord MakeNvFileRecord(uint16_t id, ConstNvData data, uint16_t status) {
  // The record starts zeroed, so every byte outside the id, data and status, the reserved fields
  // among them, is written as 0.
  NvFileRecord record{};
  StoreLe16(record, kIdOffset, id);
  std::copy(data.begin(), data.end(), record.begin() + kDataOffset);
  StoreLe16(record, kStatusOffset, status);
  return record;
}

uint16_t NvFileRecordId(const NvFileRecord& record) {
  return LoadLe16(record, kIdOffset);
}

uint16_t NvFileRecordStatus(const NvFileRecord& record) {
  return LoadLe16(record, kStatusOffset);
}

ConstNvData NvFileRecordData(const NvFileRecord& record) {
  return std::span(record).subspan<kDataOffset, diag::kNvDataSize>();
}

std::vector<NvFileRecord> NvFileRecords(std::span<const uint8_t> contents) {
  // Trailing bytes that do not fill a whole record are dropped; CheckNvBackupFile refuses such a
  // length.
  std::vector<NvFileRecord> records(contents.size() / kRecordSize);
  for (size_t k = 0; k < records.size(); ++k) {
    std::ranges::copy(contents.subspan(k * kRecordSize, kRecordSize), records[k].begin());
  }
  return records;
}

std::string CheckNvBackupFile(std::span<const uint8_t> contents) {
  if (contents.empty()) return "the NV backup file is empty";
  if (contents.size() % kRecordSize != 0) {
    return Format("the NV backup file's length %zu is not a multiple of %zu", contents.size(),
                  kRecordSize);
  }
  if (contents.size() / kRecordSize > kMaxRecords) return "the NV backup file is too long";
  for (size_t offset = 0; offset < contents.size(); offset += kRecordSize) {
    const auto record = contents.subspan(offset, kRecordSize);
    if (LoadLe16(record, kFirstReservedOffset) != 0 ||
        LoadLe16(record, kSecondReservedOffset) != 0) {
      return Format("record %zu of the NV backup file is damaged", offset / kRecordSize + 1);
    }
  }
  // An empty text means the contents passed every check; any other text is the reason for refusing
  // them.
  return {};
}

}  // namespace tandor
