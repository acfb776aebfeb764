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
      {"rpm.mbn,0x0e,0,4,1,0:RPM", "D:\\pkg\\rpm.mbn", 0x0E, 0, 4, 1, "0:RPM", "RPM"},
      {"  rpm.mbn  ,0e,1,0,0,0:SBL1", "D:\\pkg\\rpm.mbn", 0x0E, 1, 0, 0, "0:SBL1", "SBL1"},
      {"efs.mbn,0X1F,0,3", "D:\\pkg\\efs.mbn", 0x1F, 0, 3, 0, "", ""},
      {"a.bin, 0x0e ,2, 1 ,1,RAW", "D:\\pkg\\a.bin", 0x0E, 2, 1, 1, "RAW", ""},
      {"big.bin,1ff,0,0", "D:\\pkg\\big.bin", 0xFF, 0, 0, 0, "", ""},  // low 8 bits
      {"only.bin", "D:\\pkg\\only.bin", 0, 0, 0, 0, "", ""},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto entry = ParseImageEntry(c.element, "D:\\pkg", error);
    ASSERT_TRUE(entry) << c.element << ": " << error;
    EXPECT_EQ(entry->file_path, c.path) << c.element;
    EXPECT_EQ(entry->OpenCode, c.open_code) << c.element;
    EXPECT_EQ(entry->bHdFile, c.hd_file) << c.element;
    EXPECT_EQ(entry->dlType, c.dl_type) << c.element;
    EXPECT_EQ(entry->bOpenMutilWithName, c.open_multi) << c.element;
    EXPECT_EQ(entry->tail, c.tail) << c.element;
    EXPECT_EQ(entry->PartitionName(), c.partition) << c.element;
  }
}

TEST(ImageEntry, APathLongerThanTheRecordIsRejectedNotCut) {
  const std::string folder(200, 'f');
  std::string error;
  // folder + "\" + 55 characters = 256: fits exactly.
  EXPECT_TRUE(ParseImageEntry(std::string(55, 'n') + ",0e,0,4", folder, error));
  const auto entry = ParseImageEntry(std::string(56, 'n') + ",0e,0,4", folder, error);
  EXPECT_FALSE(entry);
  EXPECT_NE(error.find("longer than 256 characters"), std::string::npos) << error;
  // Measured in UTF-16 characters, not bytes: 100 Cyrillic letters are 100 characters.
  std::string cyrillic;
  for (int i = 0; i < 100; ++i)
    cyrillic += "\xD0\x96";
  EXPECT_TRUE(ParseImageEntry(cyrillic + ",0e", std::string(150, 'f'), error));
}

}  // namespace
}  // namespace tandor
