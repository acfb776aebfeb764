// One image of a download list: an element such as "rpm.mbn,0x0e,0,4,1,0:RPM" of
// ITEM_DOWNLOAD_FILElIST or ITEM_DOWNLOAD_URGFLIELIST ("FileName + OpenCode + bHdFile + dlType +
// bOpenMutilWithName", then the partition piece).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tandor {

struct ImageEntry {
  // The record's path field holds this many UTF-16 characters.
  static constexpr size_t kPathCapacity = 256;

  std::string file_path;  // ITEM_VERSIONFILE_PATH "\" file name
  int32_t weight = 0;     // the file's size in bytes (low 32 bits): its share of the progress
  uint8_t OpenCode = 0;
  int32_t bHdFile = 0;
  int32_t dlType = 0;  // 0 Normal, 1 StreamAsy, 2 HIGHSPEED_QSC, 3 HIGHSPEED_MDM, 4 CHECKSUMDL
  int32_t bOpenMutilWithName = 0;
  std::string tail;  // the sixth piece whole, e.g. "0:RPM"

  // The text after the ":" of the tail ("RPM"); empty without one.
  std::string PartitionName() const;
};

// Builds the entry of one list element, its file looked for in `folder`. Missing pieces after the
// name give 0 (and an empty tail). Empty result: the path would not fit the record; `error` then
// says so.
std::optional<ImageEntry> ParseImageEntry(std::string_view element, std::string_view folder,
                                          std::string& error);

}  // namespace tandor
