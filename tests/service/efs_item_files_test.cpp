// Copying EFS files and Wi-Fi calibration files from the device into the backup folder, the NV
// result texts and the removal of a backup folder.
#include <filesystem>
#include <fstream>

#include "service/efs_item_files.h"
#include "service_phase_fixture.h"

namespace tandor::testing {
namespace {

namespace fs = std::filesystem;

// The last part of the path, 00020210, is the name that the failure texts use for the item.
const std::string kPath = "nv/item_files/rfnv/00020210";

// The path is sent with a terminating zero byte.
Bytes PathBytes(const std::string& path) {
  Bytes bytes(path.begin(), path.end());
  bytes.push_back(0);
  return bytes;
}

// Request and reply start with the same four bytes. Empty fields script a request that gets no
// reply at all, which the unanswered case needs.
Step Stat(Bytes fields) {
  return {Join({{0x4B, 0x13, 0x0F, 0x00}, PathBytes(kPath)}),
          fields.empty() ? Bytes{} : Join({{0x4B, 0x13, 0x0F, 0x00}, fields})};
}

// The reply repeats the offset, gives the byte count and then that many bytes of 0x6B. An answered
// value of 0 leaves the request without a reply, which cuts a copy off.
Step Read(uint32_t count, uint32_t offset, size_t answered) {
  const Bytes request =
      Join({{0x4B, 0x13, 0x04, 0x00}, LeBytes32(0), LeBytes32(count), LeBytes32(offset)});
  if (answered == 0) return {request, {}};
  return {request, Join({{0x4B, 0x13, 0x04, 0x00},
                         LeBytes32(0),
                         LeBytes32(offset),
                         LeBytes32(static_cast<uint32_t>(answered)),
                         LeBytes32(0),
                         Bytes(answered, 0x6B)})};
}

// The mode is the octal value 0444, written as a 32-bit little-endian word.
const Step kOpen = {
    Join({{0x4B, 0x13, 0x02, 0x00}, LeBytes32(0), LeBytes32(0444), PathBytes(kPath)}),
    Join({{0x4B, 0x13, 0x02, 0x00}, LeBytes32(0), LeBytes32(0)})};
// Like the stat fields, the fstat reply gives 1025 as the size, and the reads must cover that size
// exactly.
const Step kFstat = {
    Join({{0x4B, 0x13, 0x11, 0x00}, LeBytes32(0)}),
    Join({{0x4B, 0x13, 0x11, 0x00}, LeBytes32(0), LeBytes32(0x81B6), LeBytes32(1025)})};
const Step kClose = {Join({{0x4B, 0x13, 0x03, 0x00}, LeBytes32(0)}),
                     Join({{0x4B, 0x13, 0x03, 0x00}, LeBytes32(0)})};
const Bytes kRegular1025 = Join({LeBytes32(0), LeBytes32(0x81B6), LeBytes32(1025)});

TEST_F(PhaseTest, EfsFileIsCopiedWholeOrNotAtAll) {
  OpenChannel0();
  TmpDir dir;
  struct Case {
    const char* name;
    std::vector<Step> steps;
    int result;
    std::string failure;
    std::optional<size_t> saved_size;
  };
  // The first case reads 512 + 512 + 1 = 1025 bytes, the last read at offset 1024. In the cut-off
  // case the close request is still sent after the failed read, and no file is left. A stat reply
  // carrying only one field means the item is absent, which counts as success and writes nothing.
  const Case cases[] = {
      {.name = "regular file in three pieces",
       .steps = {Stat(kRegular1025), kOpen, kFstat, Read(512, 0, 512), Read(512, 512, 512),
                 Read(1, 1024, 1), kClose},
       .result = 1,
       .failure = "",
       .saved_size = 1025},
      {.name = "regular file cut off",
       .steps = {Stat(kRegular1025), kOpen, kFstat, Read(512, 0, 512), Read(512, 512, 0), kClose},
       .result = 0,
       .failure = "Copy regular files (00020210 NV) failed!",
       .saved_size = std::nullopt},
      {.name = "absent on the device",
       .steps = {Stat(LeBytes32(2))},
       .result = 1,
       .failure = "",
       .saved_size = std::nullopt},
      // No answer is no proof that the item is absent.
      {.name = "stat unanswered",
       .steps = {Stat({})},
       .result = 0,
       .failure = "Get 00020210 NV files stats failed!",
       .saved_size = std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path local = dir.path() / c.name;
    Script(*port_, c.steps);
    std::string failure;
    // GetEfsFile returns a bool, so the case's int result is compared as result == 1.
    EXPECT_EQ(GetEfsFile(service_->Channel(0), local.string(), kPath, "00020210", failure),
              c.result == 1);
    EXPECT_EQ(failure, c.failure);
    // A file may exist only when a size is expected: a failed copy leaves nothing behind, and an
    // absent item writes nothing.
    EXPECT_EQ(fs::exists(local), c.saved_size.has_value());
    if (c.saved_size) {
      EXPECT_EQ(fs::file_size(local), *c.saved_size);
    }
    ExpectScriptFollowed();
  }
}

// A length of SIZE_MAX scripts a request with no reply. Otherwise the reply carries the file
// number, the more flag, a 16-bit length, and that many bytes, each equal to the file number.
Step CalRead(uint8_t file, bool more, size_t length) {
  if (length == SIZE_MAX) return {{0x4B, 0xCD, 0x69, 0x00, 0x00}, {}};
  return {{0x4B, 0xCD, 0x69, 0x00, 0x00},
          Join({{0x4B, 0xCD, 0x69, 0x00, 0x00, file, static_cast<uint8_t>(more ? 1 : 0)},
                LeBytes16(static_cast<uint32_t>(length)),
                Bytes(length, file)})};
}

TEST_F(PhaseTest, CalibrationFilesEndWithAShortChunkAndAFailureLeavesNoPartialFile) {
  OpenChannel0();
  {
    TmpDir dir;
    // 240 bytes are two full chunks; only the empty chunk after them ends the file.
    Script(*port_, {CalRead(1, true, 120), CalRead(1, true, 120), CalRead(1, true, 0),
                    CalRead(2, false, 5)});
    // File 2's single chunk has the more flag clear, and no request follows it, so no file 3
    // appears.
    EXPECT_TRUE(BackupWifiCalFiles(service_->Channel(0), FolderText(dir)));
    EXPECT_EQ(fs::file_size(dir.path() / "1"), 240u);
    EXPECT_EQ(fs::file_size(dir.path() / "2"), 5u);
    EXPECT_FALSE(fs::exists(dir.path() / "3"));
    ExpectScriptFollowed();
  }
  {
    TmpDir dir;
    // File 1 ends at its short 50-byte chunk even though its flag says more, giving 120 + 50 = 170
    // bytes. File 2 then gets one chunk, followed by three requests that get no reply.
    Script(*port_,
           {CalRead(1, true, 120), CalRead(1, true, 50), CalRead(2, true, 120),
            CalRead(0, false, SIZE_MAX), CalRead(0, false, SIZE_MAX), CalRead(0, false, SIZE_MAX)});
    EXPECT_FALSE(BackupWifiCalFiles(service_->Channel(0), FolderText(dir)));
    EXPECT_EQ(fs::file_size(dir.path() / "1"), 170u);
    // The failed file 2 is removed, while the finished file 1 stays.
    EXPECT_FALSE(fs::exists(dir.path() / "2"));
    ExpectScriptFollowed();
  }
}

TEST(NvResultText, NamesTheStatusesOfTheTable) {
  // Codes 0 to 10 and -1 have texts; 11 and -2 fall outside the table.
  EXPECT_EQ(NvResultText(0), "Request completed OK");
  EXPECT_EQ(NvResultText(5), "Variable was not active");
  EXPECT_EQ(NvResultText(10), "Internal use");
  EXPECT_EQ(NvResultText(-1), "NV_RWOPFAILED_S");
  EXPECT_EQ(NvResultText(11), "Unknown status!");
  EXPECT_EQ(NvResultText(-2), "Unknown status!");
}

TEST(DeleteFolderTree, RemovesTheFolderWithEverythingBelowItAndLeavesAFileAlone) {
  TmpDir dir;
  fs::create_directories(dir.path() / "backup" / "ITEM_EFS_RFNV");
  std::ofstream(dir.path() / "backup" / "ITEM_EFS_RFNV" / "00020207") << "x";
  std::ofstream(dir.path() / "backup" / "Channel0.nv") << "x";
  std::ofstream(dir.path() / "a file") << "x";

  // The folder path ends with a backslash, and the whole tree below it goes, files and subfolders
  // alike.
  DeleteFolderTree((dir.path() / "").string() + "backup\\");
  EXPECT_FALSE(fs::exists(dir.path() / "backup"));
  // A path to a plain file is left alone, and an empty path deletes nothing.
  DeleteFolderTree((dir.path() / "a file").string());
  EXPECT_TRUE(fs::exists(dir.path() / "a file"));
  DeleteFolderTree("");
  EXPECT_TRUE(fs::exists(dir.path()));
}

}  // namespace
}  // namespace tandor::testing
