// The restore against scripted replies: damaged NV records refused before anything is sent, the
// write-and-verify of one NV record, and the order and flags of the Wi-Fi calibration chunks.
// (What a backup folder may hold is the backup check's, in backup_check_test.cpp.)
#include "service/nv_restore.h"
#include "service_phase_fixture.h"

namespace tandor::testing {
namespace {

// A record is 136 bytes: the 16-bit id, a 16-bit 0, 128 value bytes, the 16-bit status and a
// trailing 16-bit 0. File lengths are checked against this size.
Bytes Record(uint16_t id, uint8_t fill, uint16_t status) {
  return Join({LeBytes16(id), LeBytes16(0), Bytes(128, fill), LeBytes16(status), LeBytes16(0)});
}

// A body is 133 bytes: a command code, the 16-bit id, 128 value bytes and the 16-bit status. The
// tests use 0x27 for the write and 0x26 for the read-back.
Bytes NvBody(uint8_t code, uint16_t id, uint8_t fill, uint16_t status) {
  return Join({{code}, LeBytes16(id), Bytes(128, fill), LeBytes16(status)});
}

TEST_F(PhaseTest, DamagedBackupFileIsRefusedBeforeAnythingIsSent) {
  OpenChannel0();
  const Bytes good = Record(1011, 0x5A, 0);
  Bytes reserved_first = good;
  // Byte 2 is the first record's 16-bit field after the id; setting it damages record 1.
  reserved_first[2] = 1;
  Bytes reserved_last = Join({good, good});
  // Offset 136 + 135 is the last byte of the second record, inside its trailing field. The fault
  // is therefore reported as record 2, since records count from 1.
  reserved_last[136 + 135] = 1;
  struct Case {
    const char* name;
    Bytes contents;
    std::string log;
  };
  const Case cases[] = {
      {.name = "empty", .contents = Bytes{}, .log = "the NV backup file is empty"},
      {.name = "137 bytes",
       .contents = Join({good, {0}}),
       .log = "the NV backup file's length 137 is not a multiple of 136"},
      {.name = "reserved field of the first record",
       .contents = reserved_first,
       .log = "record 1 of the NV backup file is damaged"},
      {.name = "reserved field of the last record",
       .contents = reserved_last,
       .log = "record 2 of the NV backup file is damaged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sink_.Clear();
    BackupContents backup;
    backup.nv_file = c.contents;
    EXPECT_FALSE(RestoreNvFile(service_->Channel(0), backup));
    EXPECT_TRUE(port_->writes().empty());
    EXPECT_EQ(sink_.Texts(ReportKind::kLog), std::vector<std::string>{c.log});
  }
}

TEST_F(PhaseTest, RecordIsRestoredWhenTheItemHoldsTheSavedValueOrCannotBeWritten) {
  OpenChannel0();
  struct Case {
    const char* name;
    std::vector<Step> steps;
    bool restored;
    std::string log;
  };
  const Bytes read_request = NvBody(0x26, 1011, 0, 0);
  // Status 0 leads to a read-back that must hold the same 128 bytes. Status 7 counts as restored,
  // with a log and no read-back. Status 4 logs its reason yet passes when the read-back already
  // matches. A read-back of 0x5B instead of 0x5A fails without a log.
  const Case cases[] = {
      {.name = "written and read back",
       .steps = {{NvBody(0x27, 1011, 0x5A, 0), NvBody(0x27, 1011, 0x5A, 0)},
                 {read_request, NvBody(0x26, 1011, 0x5A, 0)}},
       .restored = true,
       .log = ""},
      {.name = "read-only",
       .steps = {{NvBody(0x27, 1011, 0x5A, 0), NvBody(0x27, 1011, 0x5A, 7)}},
       .restored = true,
       .log = "1011: Variable was not active or read-only"},
      {.name = "accepted but reads back other bytes",
       .steps = {{NvBody(0x27, 1011, 0x5A, 0), NvBody(0x27, 1011, 0x5A, 0)},
                 {read_request, NvBody(0x26, 1011, 0x5B, 0)}},
       .restored = false,
       .log = ""},
      {.name = "refused but holds the value already",
       .steps = {{NvBody(0x27, 1011, 0x5A, 0), NvBody(0x27, 1011, 0x5A, 4)},
                 {read_request, NvBody(0x26, 1011, 0x5A, 0)}},
       .restored = true,
       .log = "Command failedCannot Write #1011 NVItem, Since Command failed, reason other than "
              "NVM was full"},
  };
  // The 136 bytes of a good record are copied into the fixed record type that RestoreNvRecord
  // takes.
  NvFileRecord record{};
  const Bytes bytes = Record(1011, 0x5A, 0);
  std::copy(bytes.begin(), bytes.end(), record.begin());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sink_.Clear();
    Script(*port_, c.steps);
    EXPECT_EQ(RestoreNvRecord(service_->Channel(0), record), c.restored);
    const auto logs = sink_.Texts(ReportKind::kLog);
    EXPECT_EQ(logs, c.log.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.log});
    ExpectScriptFollowed();
  }
}

// The request holds the file's number counted from 1, the more flag and the 16-bit little-endian
// data length. The accepted reply ends in a 0 byte.
Step CalChunk(uint8_t file, bool more, const Bytes& data) {
  return {Join({{0x4B, 0xCD, 0x68, 0x00, file, static_cast<uint8_t>(more ? 1 : 0)},
                LeBytes16(static_cast<uint32_t>(data.size())),
                data}),
          {0x4B, 0xCD, 0x68, 0x00, 0x00}};
}

TEST_F(PhaseTest, CalibrationFilesGoInOrderAndOnlyTheLastChunkEndsTheSet) {
  OpenChannel0();
  BackupContents backup;
  backup.has_wifi_cal_folder = true;
  // Files of 130, 0 and 240 bytes go in chunks of at most 120: 120 and 10, then one empty chunk
  // for the empty file, then 120 and 120. Only the last chunk of the last file carries the flag 0.
  backup.wifi_cal_files = {Bytes(130, 0x01), Bytes{}, Bytes(240, 0x03)};
  Script(*port_, {CalChunk(1, true, Bytes(120, 0x01)), CalChunk(1, true, Bytes(10, 0x01)),
                  CalChunk(2, true, {}), CalChunk(3, true, Bytes(120, 0x03))});
  // A send that fails starts its file again.
  Step refused = CalChunk(3, false, Bytes(120, 0x03));
  // A final byte of 1 refuses the chunk, and file 3 is sent again from its first chunk.
  refused.reply = {0x4B, 0xCD, 0x68, 0x00, 0x01};
  Script(*port_,
         {refused, CalChunk(3, true, Bytes(120, 0x03)), CalChunk(3, false, Bytes(120, 0x03))});
  EXPECT_TRUE(RestoreWifiCalFiles(service_->Channel(0), backup));
  ExpectScriptFollowed();
}

TEST_F(PhaseTest, CalibrationFileThatFailsThreeTimesFailsTheRestore) {
  OpenChannel0();
  BackupContents backup;
  backup.has_wifi_cal_folder = true;
  backup.wifi_cal_files = {Bytes(10, 1)};
  // Three refusals of a one-chunk file end the restore with false and no fourth send.
  Step refused = CalChunk(1, false, Bytes(10, 1));
  refused.reply = {0x4B, 0xCD, 0x68, 0x00, 0x01};
  Script(*port_, {refused, refused, refused});
  EXPECT_FALSE(RestoreWifiCalFiles(service_->Channel(0), backup));
  ExpectScriptFollowed();
}

}  // namespace
}  // namespace tandor::testing
