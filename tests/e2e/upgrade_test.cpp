// A whole upgrade through the command set: normal firmware -> boot downloader -> programmer ->
// every image of the shipped list by CHECKSUMDL -> reset into the new firmware; and the device's
// checksum complaints that the transfer answers with a resend.
#include "checksum_download.h"
#include "e2e_fixture.h"

namespace tandor::testing {
namespace {

struct Image {
  std::string partition;
  std::vector<uint8_t> bytes;
};

// The shipped main image list, each image with its partition name and the package's bytes.
std::vector<Image> ShippedImages() {
  const DownloadServiceConfig config = ShippedConfig();
  std::vector<Image> images;
  for (const ImageEntry& entry : config.ITEM_DOWNLOAD_FILElIST) {
    EXPECT_EQ(entry.dlType, 4) << entry.file_path;
    const std::string name = entry.file_path.substr(entry.file_path.find_last_of('\\') + 1);
    images.push_back(Image{entry.PartitionName(), PackageFile(name)});
  }
  return images;
}

using Upgrade = E2eTest;

TEST_F(Upgrade, EveryImageWrittenThenResetBootsTheNewVersion) {
  ASSERT_EQ(NinthVersionNow(), "TELNOVA_RU_RW45PLUSV1.0.0B05");
  ASSERT_NO_FATAL_FAILURE(EnterProgrammer());
  const std::vector<Image> images = ShippedImages();
  for (const Image& image : images) {
    ASSERT_EQ(OpenPartition(image.partition), 1) << image.partition << ": " << packet_->LastError();
    const ChecksumDownloadResult result = ChecksumDownload(*packet_, image.bytes);
    ASSERT_TRUE(result.written) << image.partition << ": " << result.failure << ", "
                                << packet_->LastError();
    EXPECT_EQ(result.resends, 0);
  }
  const DeviceState flashed = device_->Snapshot();
  EXPECT_EQ(flashed.partition_table, PackageFile("partition.mbn"));  // taken without override
  for (const Image& image : images) {
    const sim::NandPartition& partition = flashed.partitions.at(image.partition);
    EXPECT_TRUE(partition.complete) << image.partition;
    EXPECT_TRUE(partition.data == image.bytes) << image.partition;
  }

  EXPECT_EQ(StreamingReset(*packet_), 1) << packet_->LastError();
  clock_.Pause(kResetPauseMs);
  ASSERT_EQ(WaitForPort("TELNOVA Mobile Diag Interface"), kDiagCom);
  ASSERT_TRUE(Reopen(kDiagCom));
  EXPECT_EQ(NinthVersionNow(), "TELNOVA_RU_RW45PLUSV1.0.0B06");
  // Flashing EFS2 left the calibration blank: what a forgotten restore would leave behind.
  const DeviceState after = device_->Snapshot();
  EXPECT_FALSE(after.nv_items.contains(1011));
  EXPECT_TRUE(after.wifi_cal_files.empty());
}

TEST_F(Upgrade, ChecksumMismatchIsSentAgainOnceAndFailsTheImageTheSecondTime) {
  struct Case {
    uint32_t mismatches;
    bool written;
    const char* failure;
  };
  const std::vector<uint8_t> image = PackageFile("dsp2.mbn");
  ASSERT_GT(image.size(), 2 * kChecksumBlockBytes);  // several blocks, the second one refused
  const Case cases[] = {
      {.mismatches = 1, .written = true, .failure = ""},
      {.mismatches = 2, .written = false, .failure = "ID_ERROR_CAL3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mismatches);
    SimulationOptions options;
    options.faults.checksum_partition = "DSP2";
    options.faults.checksum_block = 1;
    options.faults.checksum_wrong_times = c.mismatches;
    Start(SampleState(), options);
    ASSERT_NO_FATAL_FAILURE(EnterProgrammer());
    ASSERT_EQ(OpenPartition("DSP2"), 1) << packet_->LastError();
    const ChecksumDownloadResult result = ChecksumDownload(*packet_, image);
    EXPECT_EQ(result.written, c.written);
    EXPECT_EQ(result.failure, c.failure);
    EXPECT_EQ(result.resends, 1);
    const sim::NandPartition partition = device_->Snapshot().partitions.at("DSP2");
    EXPECT_EQ(partition.complete, c.written);
    if (c.written) {
      EXPECT_TRUE(partition.data == image);
    } else {
      EXPECT_EQ(partition.data.size(), kChecksumBlockBytes);  // only the first block landed
    }
  }
}

}  // namespace
}  // namespace tandor::testing
