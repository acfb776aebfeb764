// The partition table step and the image loops, on scripted ports.
#include "service/image_list.h"
#include "scripted_service.h"
#include "service/image_transfer.h"

namespace tandor::testing {
namespace {

class PartitionTable : public ScriptedServiceTest {};

TEST_F(PartitionTable, TableOfUpTo1024BytesIsSentWhole) {
  const Bytes table = CountingBytes(1024);
  WriteFile("partition.mbn", table);
  // A table of exactly 1024 bytes goes out in one frame after the two bytes 0x19 0x01, and the
  // 0x1A 0x00 reply ends the step.
  port().Expect(FlagFrame(Join({{0x19, 0x01}, table})), FlagFrame({0x1A, 0x00}));
  EXPECT_TRUE(SendPartitionTable(service_->Channel(0), true));
  ExpectScriptFollowed();
}

TEST_F(PartitionTable, EmptyOrOversizedTableIsRefusedBeforeAnythingIsSent) {
  // The empty table fails without a log line; only the oversized one is logged, as the single
  // entry checked below shows.
  WriteFile("partition.mbn", {});
  EXPECT_FALSE(SendPartitionTable(service_->Channel(0), true));
  // 1025 bytes is one past the limit.
  WriteFile("partition.mbn", CountingBytes(1025));
  EXPECT_FALSE(SendPartitionTable(service_->Channel(0), true));
  EXPECT_TRUE(port().writes().empty());
  const auto logs = sink_.Texts(ReportKind::kLog);
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_NE(logs[0].find("partition.mbn: 1025 bytes, more than the 1024 bytes"), std::string::npos)
      << logs[0];

  // The step around it reports its key and the images' error code.
  EXPECT_FALSE(PartitionStep(service_->Channel(0), 20));
  // PartitionStep runs on the 1025-byte file still in place, so it fails too. It logs its key,
  // sets the images' error code and reports the progress value it was given, 20.
  EXPECT_TRUE(sink_.Logged("[ID_ERROR_DOWNPARTITION]"));
  EXPECT_EQ(service_->LastErrorCode(), service_error::kImages);
  EXPECT_EQ(sink_.Progress(), (std::vector<int32_t>{20}));
}

class ImageLoop : public ScriptedServiceTest {
 protected:
  // An entry that fails at once without touching the device: nothing to open, method 2.
  ImageEntry Unsupported(const std::string& name) {
    ImageEntry entry;
    // The version folder and the name are joined with a backslash.
    entry.file_path = service_->config().ITEM_VERSIONFILE_PATH + "\\" + name;
    entry.dlType = transfer_method::kHighSpeedQsc;
    return entry;
  }
};

TEST_F(ImageLoop, OnlyTheImageNamedNandprgcombinedInAnyCaseIsPrecededByAPause) {
  struct Case {
    const char* name;
    const char* short_name;
    bool pause;
  };
  // The 2000 ms pause comes only when the name without its last extension is nandprgcombined in
  // any letter case. In "nandprgcombined.x.bin" only ".bin" is dropped, so its short name
  // "nandprgcombined.x" gets no pause.
  const Case cases[] = {
      {.name = "NandPrgCombined.mbn", .short_name = "NandPrgCombined", .pause = true},
      {.name = "nandprgcombined", .short_name = "nandprgcombined", .pause = true},
      {.name = "nandprgcombined.x.bin", .short_name = "nandprgcombined.x", .pause = false},
      {.name = "nandprgcombined2.mbn", .short_name = "nandprgcombined2", .pause = false},
  };
  for (const Case c : cases) {
    SCOPED_TRACE(c.name);
    Rebuild();
    service_->config().ITEM_DOWNLOAD_FILElIST = {Unsupported(c.name)};
    EXPECT_FALSE(
        WriteMainImageList(service_->Channel(0), service_->config().ITEM_DOWNLOAD_FILElIST));
    EXPECT_EQ(clock_.Count(2000), c.pause ? 1u : 0u);
    // Every case fails the same way whether paused or not: a hint ending in "...", a log ending in
    // "(2)", the error log and the images' error code.
    EXPECT_TRUE(Hinted("[ID_HINT_DOWNSDPFILE]" + std::string(c.short_name) + "..."));
    EXPECT_TRUE(sink_.Logged("[ID_HINT_DOWNSDPFILE]" + std::string(c.short_name) + "(2)"));
    EXPECT_TRUE(sink_.Logged("[ID_ERROR_DOWNSDPFILE] download is fail " +
                             std::string(c.short_name) + "..."));
    EXPECT_EQ(service_->LastErrorCode(), service_error::kImages);
  }
}

TEST_F(ImageLoop, RepairListReportsItsOwnTexts) {
  service_->config().ITEM_DOWNLOAD_URGFLIELIST = {Unsupported("rpm.mbn"), Unsupported("sbl1.mbn")};
  EXPECT_FALSE(
      DownloadImageList(service_->Channel(0), service_->config().ITEM_DOWNLOAD_URGFLIELIST));
  // The repair list stops at its first failing entry, so sbl1 is never reached. Its hint and log
  // texts differ from the main list's.
  EXPECT_EQ(sink_.Texts(ReportKind::kHint), (std::vector<std::string>{"[ID_HINT_DOWNSDPFILE]rpm"}));
  EXPECT_EQ(sink_.Texts(ReportKind::kLog),
            (std::vector<std::string>{"rpm:[ID_ERROR_DOWNSDPFILE]"}));
}

TEST_F(ImageLoop, EmptyListSucceeds) {
  service_->config().ITEM_DOWNLOAD_FILElIST.clear();
  service_->config().ITEM_DOWNLOAD_URGFLIELIST.clear();
  EXPECT_TRUE(WriteMainImageList(service_->Channel(0), service_->config().ITEM_DOWNLOAD_FILElIST));
  EXPECT_TRUE(
      DownloadImageList(service_->Channel(0), service_->config().ITEM_DOWNLOAD_URGFLIELIST));
  // Both lists succeed when empty, and no byte reaches the port.
  EXPECT_TRUE(port().writes().empty());
}

}  // namespace
}  // namespace tandor::testing
