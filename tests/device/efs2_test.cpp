// EFS2 file commands in raw mode: request layouts, reply checks, the path limit, and the old
// file-system command 0x59.
#include <array>
#include <string>

#include "device/device_fixture.h"
#include "device/diag_codec.h"
#include "device/efs2_commands.h"
#include "device/fs_op.h"

namespace tandor::testing {
namespace {

const std::string kNoReply = "Port Cannot Receive Desired Data from the Phone";

Bytes Text(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

Bytes Path(const std::string& path) {
  return Join({Text(path), {0x00}});
}

TEST_F(DeviceTest, EfsStatOfAMissingFileGivesOnlyItsErrno) {
  port_->Expect(DiagFrame(Join({{0x4B, 0x13, 0x0F, 0x00}, Path("nv/item_files/x")})),
                DiagFrame({0x4B, 0x13, 0x0F, 0x00, 0x02, 0x00, 0x00, 0x00, 0x11, 0x11, 0x00, 0x00,
                           0x22, 0x22, 0x00, 0x00}));
  int32_t error = -7, mode = -7, size = -7;
  EXPECT_EQ(EfsStat(*packet_, "nv/item_files/x", error, mode, size), 0);
  EXPECT_EQ(error, 2);
  EXPECT_EQ(mode, -7);
  EXPECT_EQ(size, -7);
  EXPECT_EQ(packet_->Mode(), PacketMode::kDiag);
  EXPECT_EQ(packet_->LastError(),
            "open file operation failed, Since EFS errno 2 (No such file or directory)");
  ExpectScriptFollowed();
}

TEST_F(DeviceTest, EfsStatOfAFileGivesModeAndSize) {
  port_->Expect(DiagFrame(Join({{0x4B, 0x13, 0x0F, 0x00}, Path("a")})),
                DiagFrame({0x4B, 0x13, 0x0F, 0x00, 0x00, 0x00, 0x00, 0x00, 0xB6, 0x81, 0x00, 0x00,
                           0x2C, 0x01, 0x00, 0x00}));
  int32_t error = -7, mode = -7, size = -7;
  EXPECT_EQ(EfsStat(*packet_, "a", error, mode, size), 1);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(mode, 0x81B6);
  EXPECT_EQ(size, 300);
}

TEST_F(DeviceTest, PathsOfSixtyBytesAreSentAndLongerOnesRefused) {
  const std::string sixty(60, 'p');
  port_->Expect(DiagFrame(Join({{0x4B, 0x13, 0x0F, 0x00}, Path(sixty)})),
                DiagFrame({0x4B, 0x13, 0x0F, 0x00, 0x02, 0x00, 0x00, 0x00}));
  int32_t error = 0, mode = 0, size = 0;
  EXPECT_EQ(EfsStat(*packet_, sixty, error, mode, size), 0);
  EXPECT_EQ(error, 2);
  ExpectScriptFollowed();

  int32_t descriptor = 0;
  uint32_t length = 0;
  std::array<uint8_t, 16> buffer{};
  const std::string sixty_one(61, 'p');
  EXPECT_EQ(EfsStat(*packet_, sixty_one, error, mode, size), 0);
  EXPECT_EQ(EfsOpen(*packet_, sixty_one, true, 0, descriptor), 0);
  EXPECT_EQ(EfsGetItem(*packet_, sixty_one, 16, 0, buffer, length), 0);
  EXPECT_EQ(EfsPutItem(*packet_, buffer, 0, sixty_one), 0);
  EXPECT_EQ(port_->writes().size(), 1u);
  EXPECT_EQ(packet_->LastError(),
            "open file operation failed, Since the EFS path is longer than 60 bytes: " + sixty_one);
}

struct OpenCase {
  const char* name;
  bool for_reading;
  int file_system;
  Bytes request_head;
  Bytes reply_fields;  // descriptor, errno
  int result;
  int32_t descriptor;
};

class EfsOpenTest : public DeviceTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(EfsOpenTest, SendsFlagsAndModeAndChecksTheReply) {
  const OpenCase& c = GetParam();
  const Bytes head(c.request_head.begin(), c.request_head.begin() + 4);
  port_->Expect(DiagFrame(Join({c.request_head, Path("f")})),
                DiagFrame(Join({head, c.reply_fields})));
  int32_t descriptor = 99;
  EXPECT_EQ(EfsOpen(*packet_, "f", c.for_reading, c.file_system, descriptor), c.result);
  EXPECT_EQ(descriptor, c.descriptor);
  ExpectScriptFollowed();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EfsOpenTest,
    ::testing::Values(
        OpenCase{.name = "Read",
                 .for_reading = true,
                 .file_system = 0,
                 .request_head = {0x4B, 0x13, 0x02, 0x00, 0, 0, 0, 0, 0x24, 0x01, 0, 0},
                 .reply_fields = {0, 0, 0, 0, 0, 0, 0, 0},
                 .result = 1,
                 .descriptor = 0},
        OpenCase{.name = "Write",
                 .for_reading = false,
                 .file_system = 0,
                 .request_head = {0x4B, 0x13, 0x02, 0x00, 0x41, 0x02, 0, 0, 0xB6, 0x01, 0, 0},
                 .reply_fields = {0, 0, 0, 0, 0, 0, 0, 0},
                 .result = 1,
                 .descriptor = 0},
        OpenCase{.name = "AlternateFileSystem",
                 .for_reading = true,
                 .file_system = 2,
                 .request_head = {0x4B, 0x3E, 0x02, 0x00, 0, 0, 0, 0, 0x24, 0x01, 0, 0},
                 .reply_fields = {0, 0, 0, 0, 0, 0, 0, 0},
                 .result = 1,
                 .descriptor = 0},
        OpenCase{.name = "NoSuchFile",
                 .for_reading = true,
                 .file_system = 0,
                 .request_head = {0x4B, 0x13, 0x02, 0x00, 0, 0, 0, 0, 0x24, 0x01, 0, 0},
                 .reply_fields = {0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0, 0, 0},
                 .result = 1,
                 .descriptor = -1},
        OpenCase{.name = "OtherDescriptor",
                 .for_reading = true,
                 .file_system = 0,
                 .request_head = {0x4B, 0x13, 0x02, 0x00, 0, 0, 0, 0, 0x24, 0x01, 0, 0},
                 .reply_fields = {0x03, 0, 0, 0, 0, 0, 0, 0},
                 .result = 0,
                 .descriptor = 3}),
    [](const auto& info) { return info.param.name; });

TEST_F(DeviceTest, EfsTransportFailuresGiveTheirMessages) {
  int32_t descriptor = 0;
  port_->ExpectSilence(
      DiagFrame(Join({{0x4B, 0x13, 0x02, 0x00, 0, 0, 0, 0, 0x24, 0x01, 0, 0}, Path("f")})));
  EXPECT_EQ(EfsOpen(*packet_, "f", true, 0, descriptor), 0);
  EXPECT_EQ(packet_->LastError(), "open file operation failed, Since " + kNoReply);
  EXPECT_EQ(packet_->Mode(), PacketMode::kDiag);

  port_->ExpectSilence(DiagFrame({0x4B, 0x13, 0x03, 0x00, 0, 0, 0, 0}));
  EXPECT_EQ(EfsClose(*packet_), 0);
  EXPECT_EQ(packet_->LastError(), "close file operation failed, Since " + kNoReply);

  port_->ExpectSilence(DiagFrame({0x4B, 0x13, 0x05, 0x00, 0, 0, 0, 0, 0x00, 0x02, 0, 0, 0xAB}));
  const Bytes data = {0xAB};
  EXPECT_EQ(EfsWriteSequenceBlock(*packet_, data, 0x200), 0);
  EXPECT_EQ(packet_->LastError(), "Write file sequence block operation failed, Since " + kNoReply);
  ExpectScriptFollowed();
}

TEST_F(DeviceTest, EfsFstatCloseAndWriteCheckTheirErrno) {
  port_->Expect(
      DiagFrame({0x4B, 0x13, 0x11, 0x00, 0, 0, 0, 0}),
      DiagFrame({0x4B, 0x13, 0x11, 0x00, 0, 0, 0, 0, 0xB6, 0x81, 0, 0, 0x00, 0x04, 0, 0}));
  int32_t size = 0;
  EXPECT_EQ(EfsFstat(*packet_, 0, size), 1);
  EXPECT_EQ(size, 1024);

  port_->Expect(
      DiagFrame({0x4B, 0x13, 0x05, 0x00, 0, 0, 0, 0, 0x00, 0x02, 0, 0, 0x7E, 0x01}),
      DiagFrame({0x4B, 0x13, 0x05, 0x00, 0, 0, 0, 0, 0x00, 0x02, 0, 0, 0x02, 0, 0, 0, 0, 0, 0, 0}));
  const Bytes data = {0x7E, 0x01};
  EfsWriteReply reply;
  EXPECT_EQ(EfsWriteSequenceBlock(*packet_, data, 0x200, &reply), 1);
  EXPECT_EQ(reply.offset, 0x200);
  EXPECT_EQ(reply.bytes_written, 2);

  port_->Expect(DiagFrame({0x4B, 0x13, 0x03, 0x00, 0, 0, 0, 0}),
                DiagFrame({0x4B, 0x13, 0x03, 0x00, 0x09, 0, 0, 0}));
  EXPECT_EQ(EfsClose(*packet_), 0);
  EXPECT_EQ(packet_->Mode(), PacketMode::kDiag);
  EXPECT_EQ(packet_->LastError(),
            "close file operation failed, Since EFS errno 9 (Bad file descriptor)");
  ExpectScriptFollowed();
}

const Bytes kReadRequest = DiagFrame(
    {0x4B, 0x13, 0x04, 0x00, 0, 0, 0, 0, 0x00, 0x02, 0, 0, 0x00, 0x04, 0, 0});  // 512 at 1024

Bytes ReadReply(Bytes bytes_read, const Bytes& data) {
  return DiagFrame(Join(
      {{0x4B, 0x13, 0x04, 0x00, 0, 0, 0, 0, 0x00, 0x04, 0, 0}, bytes_read, {0, 0, 0, 0}, data}));
}

TEST_F(DeviceTest, EfsReadAtTheEndOfTheFileReturnsFewerBytes) {
  port_->Expect(kReadRequest, ReadReply({0x03, 0, 0, 0}, {0x01, 0x02, 0x03}));
  std::array<uint8_t, 512> buffer{};
  uint32_t count = 0;
  EXPECT_EQ(EfsRead(*packet_, 0, 512, 1024, buffer, count), 1);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 3), (Bytes{0x01, 0x02, 0x03}));
}

struct BadRead {
  const char* name;
  Bytes bytes_read;
  Bytes data;
  size_t buffer_size;
};

class EfsBadReadTest : public DeviceTest, public ::testing::WithParamInterface<BadRead> {};

TEST_P(EfsBadReadTest, FailsWithoutCopying) {
  const BadRead& c = GetParam();
  port_->Expect(kReadRequest, ReadReply(c.bytes_read, c.data));
  std::vector<uint8_t> buffer(c.buffer_size, 0xEE);
  uint32_t count = 77;
  EXPECT_EQ(EfsRead(*packet_, 0, 512, 1024, buffer, count), 0);
  EXPECT_EQ(count, 77u);
  EXPECT_EQ(buffer, std::vector<uint8_t>(c.buffer_size, 0xEE));
  EXPECT_EQ(packet_->Mode(), PacketMode::kDiag);
}

const BadRead kBadReads[] = {
    {.name = "MinusOne", .bytes_read = {0xFF, 0xFF, 0xFF, 0xFF}, .data = {}, .buffer_size = 512},
    {.name = "PastTheReply", .bytes_read = {0x10, 0, 0, 0}, .data = {1, 2, 3}, .buffer_size = 512},
    {.name = "PastTheBuffer",
     .bytes_read = {0x04, 0, 0, 0},
     .data = {1, 2, 3, 4},
     .buffer_size = 2},
};

INSTANTIATE_TEST_SUITE_P(Replies, EfsBadReadTest, ::testing::ValuesIn(kBadReads),
                         [](const auto& info) { return info.param.name; });

// Get item of "it" with at most 16 bytes, sequence 0x0102.
const Bytes kGetItemRequest = DiagFrame(
    Join({{0x4B, 0x13, 0x27, 0x00, 0x10, 0, 0, 0, 0x03, 0, 0, 0, 0x02, 0x01}, Path("it")}));

TEST_F(DeviceTest, EfsGetItemCopiesTheItemData) {
  port_->Expect(kGetItemRequest, DiagFrame({0x4B, 0x13, 0x27, 0x00, 0x02, 0, 0, 0, 0, 0, 0, 0, 0x02,
                                            0x01, 0xCA, 0xFE}));
  std::array<uint8_t, 16> buffer{};
  uint32_t length = 0;
  EXPECT_EQ(EfsGetItem(*packet_, "it", 16, 0x0102, buffer, length), 1);
  EXPECT_EQ(length, 2u);
  EXPECT_EQ(buffer[0], 0xCA);
  EXPECT_EQ(buffer[1], 0xFE);
}

TEST_F(DeviceTest, EfsGetItemRejectsMinusOneAndOverlongLengths) {
  std::array<uint8_t, 16> buffer{};
  uint32_t length = 0;
  port_->Expect(kGetItemRequest, DiagFrame({0x4B, 0x13, 0x27, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0,
                                            0, 0x02, 0x01}));
  EXPECT_EQ(EfsGetItem(*packet_, "it", 16, 0x0102, buffer, length), 0);
  port_->Expect(kGetItemRequest, DiagFrame({0x4B, 0x13, 0x27, 0x00, 0x08, 0, 0, 0, 0, 0, 0, 0, 0x02,
                                            0x01, 0xCA, 0xFE}));
  EXPECT_EQ(EfsGetItem(*packet_, "it", 16, 0x0102, buffer, length), 0);
  std::array<uint8_t, 1> small{};
  port_->Expect(kGetItemRequest, DiagFrame({0x4B, 0x13, 0x27, 0x00, 0x02, 0, 0, 0, 0, 0, 0, 0, 0x02,
                                            0x01, 0xCA, 0xFE}));
  EXPECT_EQ(EfsGetItem(*packet_, "it", 16, 0x0102, small, length), 0);
  EXPECT_EQ(small[0], 0);
  ExpectScriptFollowed();
}

TEST_F(DeviceTest, EfsPutItemSendsLengthConstantValueDataAndPath) {
  const Bytes request = DiagFrame(
      Join({{0x4B, 0x13, 0x26, 0x00, 0x02, 0, 0, 0, 0x40, 0, 0, 0, 0x34, 0x12, 0xCA, 0xFE},
            Path("it")}));
  port_->Expect(request, DiagFrame({0x4B, 0x13, 0x26, 0x00, 0x01, 0x00, 0, 0, 0, 0}));
  const Bytes data = {0xCA, 0xFE};
  EXPECT_EQ(EfsPutItem(*packet_, data, 0x1234, "it"), 1);
  port_->Expect(request, DiagFrame({0x4B, 0x13, 0x27, 0x00, 0x01, 0x00, 0, 0, 0, 0}));
  EXPECT_EQ(EfsPutItem(*packet_, data, 0x1234, "it"), 0);
  port_->Expect(request, DiagFrame({0x4B, 0x13, 0x26, 0x00, 0x01, 0x00, 0x05, 0, 0, 0}));
  EXPECT_EQ(EfsPutItem(*packet_, data, 0x1234, "it"), 0);
  ExpectScriptFollowed();
}

TEST(EfsErrorTextTest, GivesEachStatusItsText) {
  EXPECT_EQ(EfsErrorText(1), "Low-level operation failed!");
  EXPECT_EQ(EfsErrorText(6), "File does not exist!");
  EXPECT_EQ(EfsErrorText(14), "Client specified invalid file handle");
  EXPECT_EQ(EfsErrorText(31), "Media has been changed since opened!");
  EXPECT_EQ(EfsErrorText(0), "Unknown reason!");
  EXPECT_EQ(EfsErrorText(32), "Unknown reason!");
}

TEST(EfsErrnoTextTest, NamesTheErrnoAndItsMeaning) {
  EXPECT_EQ(EfsErrnoText(28), "EFS errno 28 (No space left on device)");
  EXPECT_EQ(EfsErrnoText(-1), "EFS errno -1 (unknown error)");
}

TEST_F(DeviceTest, FailedFileSystemOperationIsNotRetried) {
  packet_->ClearRequest();
  packet_->SetMode(PacketMode::kDiag);
  const Bytes record = {0x59, 0x01, 0x02, 0x00, 'a', 0x00};  // operation 1, two parameter bytes
  std::copy(record.begin(), record.end(), packet_->CommandRecord().begin());
  port_->Expect(DiagFrame({0x59, 0x01, 'a', 0x00}), DiagFrame({0x59, 0x01, 0x06}));
  EXPECT_EQ(packet_->Transact(3, 2000), 0);
  EXPECT_EQ(packet_->LastError(), "File does not exist!");
  EXPECT_EQ(packet_->ResponseRecord()[fs_op::kReplyStatusOffset], 0x06);
  ExpectScriptFollowed();
}

TEST_F(DeviceTest, FileSystemOperationAboveElevenIsNotBuilt) {
  packet_->ClearRequest();
  packet_->SetMode(PacketMode::kDiag);
  packet_->CommandRecord()[0] = 0x59;
  packet_->CommandRecord()[1] = 12;
  EXPECT_EQ(packet_->Transact(3, 2000), 0);
  EXPECT_TRUE(port_->writes().empty());
}

}  // namespace
}  // namespace tandor::testing
