/*
 * Tests ParseImageEntry, which turns one list element into an ImageEntry. The element is a file
 * name followed by comma-separated hex open code, hd-file flag, download type, open-with-name flag
 * and tail, and the entry's path is the folder, a backslash and the trimmed name. Spaces around
 * fields are ignored, missing fields read as 0 or empty, and the partition name is the tail's text
 * after a colon. A path longer than the record's 256 characters is refused rather than cut, and
 * its length is counted in UTF-16 characters.
 */
#include "config/image_entry.h"

#include <gtest/gtest.h>

namespace tandor {
namespace {

TEST(ImageEntry, ReadsEveryPieceOfAListElement) {
  const struct {
    const char* element;
    const char* path;
    uint8_t open_code;
    int32_t hd_file, dl_type, open_multi;
    const char* tail;
    const char* partition;
  } cases[] = {
      {.element = "rpm.mbn,0x0e,0,4,1,0:RPM",
       .path = "D:\\pkg\\rpm.mbn",
       .open_code = 0x0E,
       .hd_file = 0,
       .dl_type = 4,
       .open_multi = 1,
       .tail = "0:RPM",
       .partition = "RPM"},
      {.element = "  rpm.mbn  ,0e,1,0,0,0:SBL1",
       .path = "D:\\pkg\\rpm.mbn",
       .open_code = 0x0E,
       .hd_file = 1,
       .dl_type = 0,
       .open_multi = 0,
       .tail = "0:SBL1",
       .partition = "SBL1"},
      {.element = "efs.mbn,0X1F,0,3",
       .path = "D:\\pkg\\efs.mbn",
       .open_code = 0x1F,
       .hd_file = 0,
       .dl_type = 3,
       .open_multi = 0,
       .tail = "",
       .partition = ""},
      {.element = "a.bin, 0x0e ,2, 1 ,1,RAW",
       .path = "D:\\pkg\\a.bin",
       .open_code = 0x0E,
       .hd_file = 2,
       .dl_type = 1,
       .open_multi = 1,
       .tail = "RAW",
       .partition = ""},
      // The open code keeps its low 8 bits.
      {.element = "big.bin,1ff,0,0",
       .path = "D:\\pkg\\big.bin",
       .open_code = 0xFF,
       .hd_file = 0,
       .dl_type = 0,
       .open_multi = 0,
       .tail = "",
       .partition = ""},
      {.element = "only.bin",
       .path = "D:\\pkg\\only.bin",
       .open_code = 0,
       .hd_file = 0,
       .dl_type = 0,
       .open_multi = 0,
       .tail = "",
       .partition = ""},
  };
  for (const auto& c : cases) {
    std::string error;
    // The open code is read as hex with or without a 0x or 0X prefix: 0e and 0x0e both give 0x0E.
    const auto entry = ParseImageEntry(c.element, "D:\\pkg", error);
    ASSERT_TRUE(entry) << c.element << ": " << error;
    EXPECT_EQ(entry->file_path, c.path) << c.element;
    EXPECT_EQ(entry->OpenCode, c.open_code) << c.element;
    EXPECT_EQ(entry->bHdFile, c.hd_file) << c.element;
    EXPECT_EQ(entry->dlType, c.dl_type) << c.element;
    EXPECT_EQ(entry->bOpenMutilWithName, c.open_multi) << c.element;
    EXPECT_EQ(entry->tail, c.tail) << c.element;
    // A tail without a colon, such as RAW, gives no partition name.
    EXPECT_EQ(entry->PartitionName(), c.partition) << c.element;
  }
}

TEST(ImageEntry, APathLongerThanTheRecordIsRejectedNotCut) {
  const std::string folder(200, 'f');
  std::string error;
  // folder + "\" + 55 characters = 256: fits exactly.
  EXPECT_TRUE(ParseImageEntry(std::string(55, 'n') + ",0e,0,4", folder, error));
  // One character over the limit leaves the result empty, and error says why.
  const auto entry = ParseImageEntry(std::string(56, 'n') + ",0e,0,4", folder, error);
  EXPECT_FALSE(entry);
  EXPECT_NE(error.find("longer than 256 characters"), std::string::npos) << error;
  // Measured in UTF-16 characters, not bytes: 100 Cyrillic letters are 100 characters.
  std::string cyrillic;
  for (int i = 0; i < 100; ++i)
    cyrillic += "\xD0\x96";
  // 150 + 1 + 100 = 251 characters fit, even though the 100-character name takes 200 bytes.
  EXPECT_TRUE(ParseImageEntry(cyrillic + ",0e", std::string(150, 'f'), error));
}

}  // namespace
}  // namespace tandor
