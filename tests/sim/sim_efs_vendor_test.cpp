// EFS2 files and the vendor subsystems of normal firmware, from hand-written requests.
#include <gtest/gtest.h>

#include "sim_fixture.h"

namespace tandor::sim::testing {
namespace {

// Builds a four-byte prefix: 0x4B, the subsystem byte, then the command as two little-endian
// bytes. The replies begin with the same four bytes.
Bytes Header(uint8_t subsystem, uint16_t command) {
  Bytes header{0x4B, subsystem};
  PutLe(header, command, 2);
  return header;
}
// The path is sent NUL-terminated.
void PutPath(Bytes& request, const std::string& path) {
  request.insert(request.end(), path.begin(), path.end());
  request.push_back(0);
}

// Each helper sends one request and returns the single CRC-valid reply body. Read and Close always
// name descriptor 0, so they assume the file opened last got descriptor 0, as the open reply in
// the regular-file test shows.
class SimEfs : public SimFixture {
 protected:
  void SetUp() override {
    StartSample();
    ASSERT_TRUE(OpenCom(7));
  }
  // Stat uses command 0x000F, with only the path after the prefix.
  Bytes Stat(const std::string& path) {
    Bytes request = Header(0x13, 0x000F);
    PutPath(request, path);
    return Diag(request);
  }
  // The flags and mode go in as four little-endian bytes each, before the path. The subsystem byte
  // can be changed so the same layout can be sent under 0x3E.
  Bytes Open(const std::string& path, uint32_t flags, uint32_t mode, uint8_t subsystem = 0x13) {
    Bytes request = Header(subsystem, 0x0002);
    PutLe(request, flags, 4);
    PutLe(request, mode, 4);
    PutPath(request, path);
    return Diag(request);
  }
  // The fields are descriptor 0, the byte count, then the file offset, four little-endian bytes
  // each.
  Bytes Read(uint32_t count, uint32_t offset) {
    Bytes request = Header(0x13, 0x0004);
    PutLe(request, 0, 4);
    PutLe(request, count, 4);
    PutLe(request, offset, 4);
    return Diag(request);
  }
  Bytes Close() {
    Bytes request = Header(0x13, 0x0003);
    PutLe(request, 0, 4);
    return Diag(request);
  }
};

TEST_F(SimEfs, StatTellsRegularFilesItemFilesAndMissingOnes) {
  struct Case {
    std::string path;
    uint32_t error, kind, size;
  };
  // The kind is compared after masking the mode word at byte 8 with 0xF000. A regular file gives
  // 0x8000 and an item file gives 0xE000. A missing path gives error 2, with kind and size both
  // zero.
  const Case cases[] = {
      {.path = "nv/item_files/rfnv/00020210", .error = 0, .kind = 0x8000, .size = 1025},
      {.path = "nv/item_files/mcs/tcxomgr/field_cal_params",
       .error = 0,
       .kind = 0xE000,
       .size = 64},
      {.path = "nv/item_files/rfnv/00099999", .error = 2, .kind = 0, .size = 0},
  };
  for (const Case& c : cases) {
    const Bytes reply = Stat(c.path);
    // The reply echoes the request prefix. It then carries the error at byte 4, the mode at 8 and
    // the size at 12.
    EXPECT_EQ((Bytes(reply.begin(), reply.begin() + 4)), Header(0x13, 0x000F)) << c.path;
    EXPECT_EQ(*ReadLe(reply, 4, 4), c.error) << c.path;
    EXPECT_EQ(*ReadLe(reply, 8, 4) & 0xF000, c.kind) << c.path;
    EXPECT_EQ(*ReadLe(reply, 12, 4), c.size) << c.path;
  }
}

TEST_F(SimEfs, RegularFileIsReadInPiecesUpToItsEnd) {
  // The open reply carries the descriptor at byte 4 and the error at byte 8.
  const Bytes opened = Open("nv/item_files/rfnv/00020210", 0, 0x124);
  EXPECT_EQ(*ReadLe(opened, 4, 4), 0u);  // descriptor 0
  EXPECT_EQ(*ReadLe(opened, 8, 4), 0u);
  // Command 0x0011 on descriptor 0 reports the file size at byte 12.
  Bytes fstat = Header(0x13, 0x0011);
  PutLe(fstat, 0, 4);
  EXPECT_EQ(*ReadLe(Diag(fstat), 12, 4), 1025u);
  Bytes content;
  // For the 1025-byte file, offsets 0, 512 and 1024 return 512, 512 and then only 1 byte.
  for (uint32_t offset : {0u, 512u, 1024u}) {
    const Bytes reply = Read(512, offset);
    // A read reply has the byte count at 12 and the error at 16; the file data starts at byte 20.
    const uint32_t count = *ReadLe(reply, 12, 4);
    EXPECT_EQ(count, offset == 1024 ? 1u : 512u);
    EXPECT_EQ(*ReadLe(reply, 16, 4), 0u);
    content.insert(content.end(), reply.begin() + 20, reply.end());
  }
  // The three pieces joined together must equal the whole file in the device snapshot.
  EXPECT_EQ(content, device_->Snapshot().efs_files.at("nv/item_files/rfnv/00020210").data);
  EXPECT_EQ(*ReadLe(Close(), 4, 4), 0u);
}

TEST_F(SimEfs, OpenOfAMissingFileGivesErrno2) {
  const Bytes reply = Open("nv/item_files/rfnv/00012345", 0, 0x124, 0x3E);
  EXPECT_EQ(reply[1], 0x3E);
  EXPECT_EQ(*ReadLe(reply, 8, 4), 2u);
}

TEST_F(SimEfs, WrittenSequenceBlocksMakeARegularFile) {
  const std::string path = "nv/item_files/rfnv/00020300";
  // The open reply is not checked here. The writes below assume the new file got descriptor 0.
  Open(path, 0x241, 0x1B6);
  // Command 0x0005 takes the descriptor, then the offset, then the data.
  Bytes block = Header(0x13, 0x0005);
  PutLe(block, 0, 4);
  PutLe(block, 0, 4);
  block.insert(block.end(), 512, 0x7E);  // every byte needs escaping on the wire
  // The write reply gives the number of bytes taken at byte 12 and the error at byte 16.
  EXPECT_EQ(*ReadLe(Diag(block), 12, 4), 512u);
  Bytes tail = Header(0x13, 0x0005);
  PutLe(tail, 0, 4);
  PutLe(tail, 512, 4);
  tail.insert(tail.end(), {1, 2, 3});
  EXPECT_EQ(*ReadLe(Diag(tail), 16, 4), 0u);
  Close();
  // The snapshot is taken after Close. The file holds 512 + 3 = 515 bytes: byte 511 ends the first
  // block, and byte 514 is the tail's last value, 3.
  const EfsFile file = device_->Snapshot().efs_files.at(path);
  EXPECT_EQ(file.kind, EfsKind::kRegular);
  ASSERT_EQ(file.data.size(), 515u);
  EXPECT_EQ(file.data[511], 0x7E);
  EXPECT_EQ(file.data[514], 3);
}

TEST_F(SimEfs, PutAndGetItem) {
  const std::string path = "nv/item_files/rfnv/00020400";
  // Command 0x0026 takes the data length (5), the words 0x40 and 0x0001, the data, then the path.
  Bytes put = Header(0x13, 0x0026);
  PutLe(put, 5, 4);
  PutLe(put, 0x40, 4);
  PutLe(put, 0x0001, 2);
  put.insert(put.end(), {9, 8, 7, 6, 5});
  PutPath(put, path);
  const Bytes put_reply = Diag(put);
  EXPECT_EQ((Bytes(put_reply.begin(), put_reply.begin() + 4)), Header(0x13, 0x0026));
  // The put reply carries its error code at byte 6.
  EXPECT_EQ(*ReadLe(put_reply, 6, 4), 0u);

  // Command 0x0027 sends 4096, the path length counting its NUL, and the value 7, then the path.
  // The reply echoes the 7 at byte 12.
  const auto get = [&](const std::string& item_path) {
    Bytes request = Header(0x13, 0x0027);
    PutLe(request, 4096, 4);
    PutLe(request, static_cast<uint32_t>(item_path.size() + 1), 4);
    PutLe(request, 7, 2);
    PutPath(request, item_path);
    return Diag(request);
  };
  const Bytes reply = get(path);
  // The get reply has the size at byte 4 and the error at 8; the item data follows from byte 14.
  EXPECT_EQ(*ReadLe(reply, 4, 4), 5u);
  EXPECT_EQ(*ReadLe(reply, 8, 4), 0u);
  EXPECT_EQ(*ReadLe(reply, 12, 2), 7u);
  EXPECT_EQ((Bytes(reply.begin() + 14, reply.end())), (Bytes{9, 8, 7, 6, 5}));
  const Bytes missing = get("nv/item_files/rfnv/00029999");
  // A missing item gives size 0xFFFFFFFF with error 2.
  EXPECT_EQ(*ReadLe(missing, 4, 4), 0xFFFFFFFFu);
  EXPECT_EQ(*ReadLe(missing, 8, 4), 2u);
}

class SimVendor : public SimFixture {
 protected:
  void SetUp() override {
    StartSample();
    ASSERT_TRUE(OpenCom(7));
  }
};

TEST_F(SimVendor, EveryMacKindReadsAndWritesTheDeviceMac) {
  const Bytes mac{0x00, 0x16, 0xA1, 0xB2, 0xC3, 0xD4};
  const Bytes fresh{0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
  struct Kind {
    Bytes read;
    size_t mac_at;
    Bytes write_head;
    Bytes write_tail;
  };
  // Four request families. Each gives its read request, where the six MAC bytes sit in the reply,
  // and the bytes placed before and after the new MAC when writing.
  const Kind kinds[] = {
      {.read = {0x4B, 0xCF, 0x00, 0x01},
       .mac_at = 5,
       .write_head = {0x4B, 0xCE, 0x00, 0x00, 0x06},
       .write_tail = {}},
      {.read = {0x4B, 0xFA, 0x05, 0x00},
       .mac_at = 5,
       .write_head = {0x4B, 0xFA, 0x06, 0x00, 0x00},
       .write_tail = {}},
      {.read = {0x4B, 0xD3, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       .mac_at = 4,
       .write_head = {0x4B, 0xD3, 0x01, 0x00},
       .write_tail = {0x00}},
      {.read = {0x4B, 0xC8, 0x01, 0x00},
       .mac_at = 5,
       .write_head = {0x4B, 0xC8, 0x02, 0x00},
       .write_tail = {}},
  };
  // expected holds the MAC the device should report at the start of each kind.
  Bytes expected = mac;
  for (const Kind& kind : kinds) {
    const Bytes read = Diag(kind.read);
    // Checks the reply length first, so the slice after it stays within the reply.
    ASSERT_GE(read.size(), kind.mac_at + 6);
    EXPECT_EQ((Bytes(read.begin() + kind.mac_at, read.begin() + kind.mac_at + 6)), expected);
    Bytes write = kind.write_head;
    PutBytes(write, fresh);
    PutBytes(write, kind.write_tail);
    const Bytes written = Diag(write);
    EXPECT_EQ(written.at(0), 0x4B);
    expected = fresh;
    // Each kind's write must change the device's stored Wi-Fi MAC, not some separate copy.
    EXPECT_EQ(MacText(device_->Snapshot().wifi_mac), "021122334455");
    // Put the original back for the next kind.
    Bytes restore = kinds[0].write_head;
    PutBytes(restore, mac);
    Diag(restore);
    expected = mac;
  }
}

TEST_F(SimVendor, CalibrationFilesComeInChunksOf120AndGoBack) {
  // The start request is echoed with a zero byte appended.
  EXPECT_EQ(Diag(Bytes{0x4B, 0xCD, 0x03, 0x00}), (Bytes{0x4B, 0xCD, 0x03, 0x00, 0x00}));
  // files starts with one empty buffer. A chunk whose number byte is greater than the buffer count
  // opens the next one, so file numbers count from 1.
  std::vector<Bytes> files(1);
  std::vector<size_t> chunk_sizes;
  // At most 20 chunks are fetched, so a device that never ends the transfer cannot hang the test.
  for (int guard = 0; guard < 20; ++guard) {
    const Bytes reply = Diag(Bytes{0x4B, 0xCD, 0x69, 0x00, 0x00});
    ASSERT_GE(reply.size(), 9u);
    EXPECT_EQ(reply[4], 0);
    // The chunk reply layout is: byte 4 must be zero, byte 5 is the file number, byte 6 is the
    // more flag, bytes 7-8 are the length, and the data starts at byte 9.
    const size_t number = reply[5];
    const uint32_t length = *ReadLe(reply, 7, 2);
    chunk_sizes.push_back(length);
    if (number > files.size()) files.emplace_back();
    files.back().insert(files.back().end(), reply.begin() + 9, reply.end());
    // The loop stops only on a short chunk whose more flag is clear. The 200-byte file's 80-byte
    // chunk does not stop it, but the final 47-byte chunk of the 287-byte file does.
    if (length < 120 && reply[6] == 0) break;
  }
  // Files of 200, 240 and 287 bytes: the 240-byte file ends with an empty chunk.
  EXPECT_EQ(chunk_sizes, (std::vector<size_t>{120, 80, 120, 120, 0, 120, 120, 47}));
  EXPECT_EQ(files, device_->Snapshot().wifi_cal_files);

  // Written back: two files, the more flag clear only on the last chunk of the last file.
  const auto send = [&](uint8_t number, uint8_t more, const Bytes& data) {
    Bytes request{0x4B, 0xCD, 0x68, 0x00, number, more};
    PutLe(request, static_cast<uint32_t>(data.size()), 2);
    PutBytes(request, data);
    return Diag(request);
  };
  EXPECT_EQ(send(1, 1, Bytes(120, 0xA1)).at(4), 0);
  send(1, 1, Bytes(10, 0xA2));
  send(2, 0, Bytes(30, 0xB1));
  const auto written = device_->Snapshot().wifi_cal_files;
  ASSERT_EQ(written.size(), 2u);
  // File 1 gets 120 + 10 = 130 bytes from its two chunks.
  EXPECT_EQ(written[0].size(), 130u);
  EXPECT_EQ(written[1], Bytes(30, 0xB1));
  // Byte 4 of the reply becomes 1 for the oversized chunk.
  EXPECT_EQ(send(1, 0, Bytes(121, 0)).at(4), 1);  // a chunk over 120 bytes is refused
}

TEST_F(SimVendor, DeviceSideNvBackupIsPolledUntilDone) {
  // Two ids in one batch, the block filled up with 0xFF, flag 0: the job starts.
  Bytes batch{0x4B, 0xF0, 0x00, 0x00, 0x00};
  PutLe(batch, 2, 2);
  PutLe(batch, 22, 4);
  PutLe(batch, 2845, 4);
  batch.insert(batch.end(), 350 - 8, 0xFF);
  EXPECT_EQ(Diag(batch), (Bytes{0x4B, 0xF0, 0x00, 0x00, 0x00}));
  std::vector<uint8_t> states;
  // A state of 5 means the job is still running. The device is expected to report 5 twice and then
  // 0, well within the five polls.
  for (int poll = 0; poll < 5; ++poll) {
    const Bytes reply = Diag(Bytes{0x4B, 0xF0, 0x01, 0x00});
    ASSERT_GE(reply.size(), 6u);
    states.push_back(reply[5]);
    if (reply[5] != 5) break;
  }
  EXPECT_EQ(states, (std::vector<uint8_t>{5, 5, 0}));
  const DeviceState state = device_->Snapshot();
  EXPECT_EQ(state.device_nv_backup.size(), 2u);
  // The device's backup copy of item 22 must match the item's current data.
  EXPECT_EQ(state.device_nv_backup.at(22).data, state.nv_items.at(22).data);
}

TEST_F(SimVendor, CalibrationJobsAutorunModesSsidStepsAndPartitionTable) {
  // Command 0x05 starts the job, and 0x07 polls it until byte 5 stops being 5.
  EXPECT_EQ(Diag(Bytes{0x4B, 0xF0, 0x05, 0x00}), (Bytes{0x4B, 0xF0, 0x05, 0x00, 0x00}));
  Bytes poll;
  do {
    poll = Diag(Bytes{0x4B, 0xF0, 0x07, 0x00});
  } while (poll.size() > 5 && poll[5] == 5);
  EXPECT_EQ(poll.at(5), 0);
  EXPECT_TRUE(device_->Snapshot().device_cal_backup_valid);

  // Each of these requests is answered with its first four bytes followed by a zero byte.
  EXPECT_EQ(Diag(Bytes{0x4B, 0xA1, 0x00, 0x00, 0x01}), (Bytes{0x4B, 0xA1, 0x00, 0x00, 0x00}));
  EXPECT_EQ(Diag(Bytes{0x4B, 0xAA, 0x00, 0x00, 0x00}), (Bytes{0x4B, 0xAA, 0x00, 0x00, 0x00}));
  EXPECT_EQ(Diag(Bytes{0x4B, 0xAA, 0x00, 0x00, 0x02}), (Bytes{0x4B, 0xAA, 0x00, 0x00, 0x00}));
  EXPECT_EQ(Diag(Bytes{0x4B, 0xD0, 0x00, 0x02}), (Bytes{0x4B, 0xD0, 0x00, 0x02, 0x00}));
  EXPECT_EQ(Diag(Bytes{0x4B, 0xD0, 0x00, 0x03}), (Bytes{0x4B, 0xD0, 0x00, 0x03, 0x00}));

  // The partition table reply has a zero at byte 4, the table length (576) at byte 6, and the
  // table bytes from byte 8 on.
  const Bytes table = Diag(Bytes{0x4B, 0xC9, 0x0F, 0x00});
  EXPECT_EQ(*ReadLe(table, 4, 2), 0u);
  EXPECT_EQ(*ReadLe(table, 6, 2), 576u);
  EXPECT_EQ((Bytes(table.begin() + 8, table.end())), device_->Snapshot().partition_table);
}

}  // namespace
}  // namespace tandor::sim::testing
