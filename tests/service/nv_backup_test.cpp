// The device-side NV backup: the partition check, the id batches and the failure reasons of the
// device's job.
#include <fstream>
#include <numeric>

#include "service/nv_backup.h"
#include "service_phase_fixture.h"

namespace tandor::testing {
namespace {

// The package's partition table: 20 bytes; the device's differs only in the 12-byte header.
const Bytes kPackageTable = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9,
                             0xAA, 0xAB, 1,    2,    3,    4,    5,    6,    7,    8};

// Zeroing the 12-byte header keeps the device's table from matching the package's whole. Byte 12
// chooses the layout: 1 equals the package's own byte there, and any other value, such as 9, makes
// the layouts differ.
Bytes DeviceTable(uint8_t first_layout_byte) {
  Bytes table = kPackageTable;
  std::fill_n(table.begin(), 12, 0x00);
  table[12] = first_layout_byte;
  return table;
}

// The reply repeats the 4-byte request, then a 16-bit 0 and the table's length (20 here) as 16-bit
// little-endian values, then the table itself.
Step TableRead(const Bytes& table) {
  return {{0x4B, 0xC9, 0x0F, 0x00},
          Join({{0x4B, 0xC9, 0x0F, 0x00},
                LeBytes16(0),
                LeBytes16(static_cast<uint32_t>(table.size())),
                table})};
}

// One SetValueF0 batch: flag, count, the ids as 32-bit values in a 200-byte 0xFF block, the rest
// of the 350-byte record 0.
Step Batch(bool more, int32_t first_id, size_t count) {
  Bytes record(350, 0);
  // Each id overwrites 4 bytes from the front. 50 ids fill the 200-byte 0xFF block exactly, while
  // 20 ids leave bytes 80 to 199 at 0xFF.
  std::fill_n(record.begin(), 200, 0xFF);
  for (size_t i = 0; i < count; ++i) {
    const Bytes id = LeBytes32(static_cast<uint32_t>(first_id + static_cast<int32_t>(i)));
    std::copy(id.begin(), id.end(), record.begin() + static_cast<std::ptrdiff_t>(4 * i));
  }
  return {Join({{0x4B, 0xF0, 0x00, 0x00, static_cast<uint8_t>(more ? 1 : 0)},
                LeBytes16(static_cast<uint32_t>(count)),
                record}),
          {0x4B, 0xF0, 0x00, 0x00, 0x00}};
}

// The tests use state 5 for a job still running and 0 for done. States 1 to 4 and 6 are failures,
// and their two values appear in the logged reason.
Step Poll(uint8_t state, uint32_t value1 = 0, uint32_t value2 = 0) {
  return {{0x4B, 0xF0, 0x01, 0x00},
          Join({{0x4B, 0xF0, 0x01, 0x00, 0x00, state}, LeBytes32(value1), LeBytes32(value2)})};
}

class DeviceBackupTest : public PhaseTest {
 protected:
  // The package's table is written as partition.mbn in the folder named by ITEM_VERSIONFILE_PATH.
  // This gives BackupNvOnDevice a table to compare the device's read against.
  void SetUp() override {
    OpenChannel0();
    std::ofstream(package_.path() / "partition.mbn", std::ios::binary)
        .write(reinterpret_cast<const char*>(kPackageTable.data()), kPackageTable.size());
    DownloadServiceConfig& settings = service_->config();
    settings.ITEM_VERSIONFILE_PATH = package_.path().string();
    settings.ITEM_NVOPTION = 1;
    settings.ITEM_UFI_CALFILES = 0;
  }

  // RF ids 1000, 1001, ...
  void RfIds(size_t count) {
    // Resizing before iota replaces the whole id list, so a later case keeps no ids from an
    // earlier one.
    service_->config().ITEM_RFNV.resize(count);
    std::iota(service_->config().ITEM_RFNV.begin(), service_->config().ITEM_RFNV.end(), 1000);
  }

  TmpDir package_;
};

TEST_F(DeviceBackupTest, IdsGoInBatchesOfFiftyWithTheMoreFlagUntilTheLast) {
  struct Case {
    size_t ids;
    std::vector<Step> batches;
  };
  // 120 ids end in a short batch of 20. 100 ids end on a full batch of 50 with the flag cleared,
  // and no empty batch follows it.
  const Case cases[] = {
      {.ids = 120,
       .batches = {Batch(true, 1000, 50), Batch(true, 1050, 50), Batch(false, 1100, 20)}},
      {.ids = 100, .batches = {Batch(true, 1000, 50), Batch(false, 1050, 50)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ids);
    RfIds(c.ids);
    sink_.Clear();
    Script(*port_, {TableRead(DeviceTable(1))});
    Script(*port_, c.batches);
    Script(*port_, {Poll(5), Poll(0)});  // busy once, then done
    EXPECT_TRUE(BackupNvOnDevice(service_->Channel(0), true));
    EXPECT_TRUE(sink_.Logged("板侧备份NV成功"));
    ExpectScriptFollowed();
  }
}

TEST_F(DeviceBackupTest, JobThatFailsLogsTheDevicesReason) {
  struct Case {
    Step poll;
    std::string text;
  };
  // The reasons carry the polled values: 118 against the 120 ids set below, and 1012 with error
  // code 4. The last case's empty reply stands for no answer and is reported like state 6.
  const Case cases[] = {
      {.poll = Poll(1, 1011), .text = "1011项NV所需备份字节起始结束位置错误"},
      {.poll = Poll(2, 118),
       .text = "板侧解析的NV项与PC侧下发NV项数目不一致，PC侧下发120项，板侧解析118项"},
      {.poll = Poll(3, 1012, 4), .text = "1012项NV操作失败，错误码为:4"},
      {.poll = Poll(4), .text = "板侧操作NV时写Flash错误"},
      {.poll = Poll(6), .text = "板侧不支持自动备份还原NV功能!"},
      {.poll = {{0x4B, 0xF0, 0x01, 0x00}, {}}, .text = "板侧不支持自动备份还原NV功能!"},
  };
  RfIds(120);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    sink_.Clear();
    Script(*port_, {TableRead(DeviceTable(1)), Batch(true, 1000, 50), Batch(true, 1050, 50),
                    Batch(false, 1100, 20), c.poll});
    // An empty reply makes the poll go out a second time, so the script holds that step twice.
    if (c.poll.reply.empty()) Script(*port_, {c.poll});  // the poll's second try
    EXPECT_FALSE(BackupNvOnDevice(service_->Channel(0), true));
    EXPECT_EQ(sink_.Texts(ReportKind::kLog), std::vector<std::string>{c.text});
    ExpectScriptFollowed();
  }
}

TEST_F(DeviceBackupTest, NoBarcodeOrAnotherPartitionLayoutSendsNoItems) {
  // Without a barcode the call fails with kNoBarcode before any request. With a layout byte of 9,
  // only the table read is written and no id batch follows.
  RfIds(10);
  EXPECT_FALSE(BackupNvOnDevice(service_->Channel(0), false));
  EXPECT_EQ(service_->LastErrorCode(), service_error::kNoBarcode);
  EXPECT_TRUE(port_->writes().empty());

  Script(*port_, {TableRead(DeviceTable(9))});
  EXPECT_FALSE(BackupNvOnDevice(service_->Channel(0), true));
  EXPECT_EQ(port_->writes().size(), 1u);
  ExpectScriptFollowed();
}

TEST_F(PhaseTest, BackupFileAsksNothingOfTheDeviceWhenNothingOrNowhereIsToBeSaved) {
  OpenChannel0();
  TmpDir dir;
  struct Case {
    const char* name;
    int32_t nv_option;
    int32_t certificate;
    std::string folder;
    bool result;
    int32_t code;
  };
  // Option 0 with no certificate succeeds without saving. A certificate needs a barcode, so that
  // case fails with kNoBarcode. Option 2 with a folder that does not exist fails with kNvFolder.
  const Case cases[] = {
      {.name = "no backup asked",
       .nv_option = 0,
       .certificate = 0,
       .folder = FolderText(dir),
       .result = true,
       .code = service_error::kNone},
      {.name = "no backup but a certificate",
       .nv_option = 0,
       .certificate = 1,
       .folder = FolderText(dir),
       .result = false,
       .code = service_error::kNoBarcode},
      {.name = "NV folder missing",
       .nv_option = 2,
       .certificate = 0,
       .folder = FolderText(dir) + "missing\\",
       .result = false,
       .code = service_error::kNvFolder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The error code is reset because every case runs on the same channel, and a code left from
    // the case before would hide a missing one.
    service_->Channel(0).SetLastErrorCode(0);
    DownloadServiceConfig& settings = service_->config();
    settings.ITEM_NVOPTION = c.nv_option;
    settings.ITEM_DVBH_Certificatioin = c.certificate;
    settings.ITEM_NVFILE_PATH = c.folder;
    std::string nv_file;
    EXPECT_EQ(BackupNvFile(service_->Channel(0), nv_file, true), c.result);
    EXPECT_EQ(service_->LastErrorCode(), c.code);
    EXPECT_EQ(nv_file, "");
    EXPECT_TRUE(port_->writes().empty());
  }
}

}  // namespace
}  // namespace tandor::testing
