// Boot downloader: DMSS requests on the wire (big-endian fields), NAK texts, the parameter record
// and the two Sahara packets.
#include <array>
#include <string>

#include "device/device_fixture.h"
#include "device/dmss_commands.h"

namespace tandor::testing {
namespace {

const Bytes kAck = {0x7E, 0x02, 0x6A, 0xD3, 0x7E};
const std::string kNoReply = "Port Cannot Receive Desired Data from the Phone";

Bytes Block(size_t size) {
  Bytes data(size);
  for (size_t i = 0; i < size; ++i)
    data[i] = static_cast<uint8_t>(i);  // every byte value, 0x7D and 0x7E among them
  return data;
}

TEST_F(DeviceTest, DmssWriteBlockPutsTheBigEndianHeaderBeforeTheData) {
  const Bytes data = Block(0x400);
  const Bytes frame = FlagFrame(Join({{0x0F, 0x41, 0xA0, 0x00, 0x00, 0x04, 0x00}, data}));
  port_->Expect(frame, kAck);
  ASSERT_EQ(DmssWriteBlock(*packet_, data, 0x41A00000, 0x0400), 1);
  ASSERT_EQ(port_->writes().size(), 1u);
  const Bytes& sent = port_->writes()[0];
  EXPECT_EQ(Bytes(sent.begin(), sent.begin() + 8),
            (Bytes{0x7E, 0x0F, 0x41, 0xA0, 0x00, 0x00, 0x04, 0x00}));
  ExpectScriptFollowed();
}

TEST_F(DeviceTest, DmssWriteBlockNakNamesTheReason) {
  const Bytes data = Block(16);
  port_->Expect(FlagFrame(Join({{0x0F, 0x41, 0xA0, 0x00, 0x00, 0x00, 0x10}, data})),
                FlagFrame({0x03, 0x00, 0x05}));
  EXPECT_EQ(DmssWriteBlock(*packet_, data, 0x41A00000, 16), 0);
  EXPECT_EQ(packet_->LastError(),
            "Write a Block of Data to Memory Failed, Since packet was too long for phone's buffer");
  ExpectScriptFollowed();
}

TEST_F(DeviceTest, DmssWriteBlockRefusesBlocksThatCannotBeSent) {
  const Bytes data = Block(1100);
  // Longer than the caller's data, and longer than one request can carry.
  EXPECT_EQ(DmssWriteBlock(*packet_, std::span(data).first(100), 0x41A00000, 101), 0);
  EXPECT_EQ(DmssWriteBlock(*packet_, data, 0x41A00000, 1034), 0);
  EXPECT_EQ(packet_->LastError(),
            "Write a Block of Data to Memory Failed, Since The request is too long for one packet");
  EXPECT_TRUE(port_->writes().empty());
  // The largest block that fits is sent, however many of its bytes need escaping.
  port_->Expect(FlagFrame(Join({{0x0F, 0x41, 0xA0, 0x00, 0x00, 0x04, 0x09}, Block(1033)})), kAck);
  EXPECT_EQ(DmssWriteBlock(*packet_, data, 0x41A00000, 1033), 1);
  ExpectScriptFollowed();
}

TEST_F(DeviceTest, DmssGoSendsSegmentAndZeroOffset) {
  port_->Expect({0x7E, 0x05, 0x41, 0x70, 0x00, 0x00, 0xF7, 0x63, 0x7E}, kAck);
  EXPECT_EQ(DmssGo(*packet_, 0x4170), 1);
  port_->Expect(FlagFrame({0x90, 0x41, 0x70, 0x00, 0x00}), FlagFrame({0x0D, 0x00}));
  EXPECT_EQ(DmssGoExtended(*packet_, 0x4170), 1);  // any reply but a NAK will do
  port_->ExpectSilence(FlagFrame({0x90, 0x41, 0x70, 0x00, 0x00}));
  EXPECT_EQ(DmssGoExtended(*packet_, 0x4170), 0);
  EXPECT_EQ(packet_->LastError(), "Cannot begin execution at an address, Since " + kNoReply);
  ExpectScriptFollowed();
}

TEST_F(DeviceTest, DmssNopInsistsOnAnAck) {
  port_->Expect(FlagFrame({0x06}), kAck);
  EXPECT_EQ(DmssNop(*packet_), 1);
  port_->Expect(FlagFrame({0x06}), FlagFrame({0x0D, 0x00}));
  EXPECT_EQ(DmssNop(*packet_), 0);
  port_->ExpectSilence(FlagFrame({0x06}));
  EXPECT_EQ(DmssNop(*packet_), 0);
  EXPECT_EQ(packet_->LastError(), "Cannot Do No Operation, Since " + kNoReply);
  ExpectScriptFollowed();
}

struct ParameterCase {
  const char* name;
  uint8_t size_code, device_type;
  uint8_t stored_code, stored_type;
  Bytes stored_size;  // 32-bit little-endian
};

class DmssParameterTest : public DeviceTest, public ::testing::WithParamInterface<ParameterCase> {};

TEST_P(DmssParameterTest, StoresTheParameterRecord) {
  const ParameterCase& c = GetParam();
  port_->Expect(FlagFrame({0x07}), FlagFrame({0x08, 0x05, 0x02, 0x00, 0x04, 0x00, 0x00, 0x1F,
                                              c.size_code, c.device_type}));
  std::array<uint8_t, 212> record;
  record.fill(0xEE);
  ASSERT_EQ(DmssGetParameters(*packet_, record), 1);
  EXPECT_EQ(record[0], 0x05);
  EXPECT_EQ(record[1], 0x02);
  EXPECT_EQ(Bytes(record.begin() + 4, record.begin() + 8), (Bytes{0x00, 0x04, 0x00, 0x00}));
  EXPECT_EQ(record[8], 0x1F);
  EXPECT_EQ(record[9], c.stored_code);
  EXPECT_EQ(Bytes(record.begin() + 12, record.begin() + 16), c.stored_size);
  EXPECT_EQ(record[16], c.stored_type);
  EXPECT_STREQ(reinterpret_cast<const char*>(&record[17]), "Unknown");
  EXPECT_STREQ(reinterpret_cast<const char*>(&record[81]), "Unknown");
  EXPECT_EQ(record[211], 0);
}

INSTANTIATE_TEST_SUITE_P(Codes, DmssParameterTest,
                         ::testing::Values(ParameterCase{.name = "Code1",
                                                         .size_code = 1,
                                                         .device_type = 34,
                                                         .stored_code = 1,
                                                         .stored_type = 34,
                                                         .stored_size = {0x00, 0x00, 0x08, 0x00}},
                                           ParameterCase{.name = "Code4",
                                                         .size_code = 4,
                                                         .device_type = 3,
                                                         .stored_code = 4,
                                                         .stored_type = 3,
                                                         .stored_size = {0x00, 0x00, 0x20, 0x00}},
                                           ParameterCase{.name = "Code6",
                                                         .size_code = 6,
                                                         .device_type = 35,
                                                         .stored_code = 6,
                                                         .stored_type = 0,
                                                         .stored_size = {0x00, 0x00, 0x80, 0x00}},
                                           ParameterCase{.name = "Code9",
                                                         .size_code = 9,
                                                         .device_type = 1,
                                                         .stored_code = 0,
                                                         .stored_type = 1,
                                                         .stored_size = {0x00, 0x00, 0x00, 0x00}}),
                         [](const auto& info) { return info.param.name; });

TEST_F(DeviceTest, DmssGetParametersFailureZeroesTheRecord) {
  for (int i = 0; i < 3; ++i)
    port_->ExpectSilence(FlagFrame({0x07}));
  std::array<uint8_t, 212> record;
  record.fill(0xEE);
  EXPECT_EQ(DmssGetParameters(*packet_, record), 0);
  EXPECT_EQ(record, (std::array<uint8_t, 212>{}));
  EXPECT_EQ(packet_->LastError(), "Cannot Get flash Information, Since " + kNoReply);
  ExpectScriptFollowed();
}

struct ShortParameterCase {
  const char* name;
  Bytes reply_body;
  Bytes stored;  // record bytes 0 to 16; the rest is the two names
};

class DmssShortParameterTest : public DeviceTest,
                               public ::testing::WithParamInterface<ShortParameterCase> {};

TEST_P(DmssShortParameterTest, KeepsTheFieldsItCarriesAndZeroesTheRest) {
  const ShortParameterCase& c = GetParam();
  port_->Expect(FlagFrame({0x07}), FlagFrame(c.reply_body));
  std::array<uint8_t, 212> record;
  record.fill(0xEE);
  ASSERT_EQ(DmssGetParameters(*packet_, record), 1) << packet_->LastError();
  EXPECT_EQ(Bytes(record.begin(), record.begin() + 17), c.stored);
  EXPECT_STREQ(reinterpret_cast<const char*>(&record[17]), "Unknown");
  EXPECT_STREQ(reinterpret_cast<const char*>(&record[81]), "Unknown");
  ExpectScriptFollowed();
}

INSTANTIATE_TEST_SUITE_P(
    Replies, DmssShortParameterTest,
    ::testing::Values(
        // The maximum write size in 16 bits: an 8-byte body, taken at the layout's offsets, so
        // the bytes after the size land in its upper half and the last fields stay 0.
        ShortParameterCase{
            .name = "EightBytes",
            .reply_body = {0x08, 0x05, 0x02, 0x00, 0x04, 0x1F, 0x03, 0x01},
            .stored = {0x05, 0x02, 0, 0, 0x00, 0x04, 0x1F, 0x03, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}},
        ShortParameterCase{.name = "CodeOnly", .reply_body = {0x08}, .stored = Bytes(17, 0)}),
    [](const auto& info) { return info.param.name; });

TEST_F(DeviceTest, DmssGetParametersFailsOnAReplyThatIsNoParameterReply) {
  port_->Expect(FlagFrame({0x07}), kAck);
  std::array<uint8_t, 212> record;
  record.fill(0xEE);
  EXPECT_EQ(DmssGetParameters(*packet_, record), 0);
  EXPECT_EQ(record, (std::array<uint8_t, 212>{}));
  EXPECT_EQ(packet_->LastError(),
            "Cannot Get flash Information, Since The Received Data from the Phone is failed");
  ExpectScriptFollowed();
}

TEST_F(DeviceTest, DmssVersionAndStatusRepliesAreStoredWithinTheirBytes) {
  port_->Expect(FlagFrame({0x06}), FlagFrame({0x0D, 0x05, 'B', 'o', 'o', 't'}));  // claims 5
  EXPECT_EQ(DmssNop(*packet_), 0);
  const auto record = packet_->ResponseRecord();
  EXPECT_EQ(Bytes(record.begin(), record.begin() + 7),
            (Bytes{0x0D, 0x05, 'B', 'o', 'o', 't', 0x00}));
  port_->Expect(FlagFrame({0x06}), FlagFrame({0x13, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06}));
  EXPECT_EQ(DmssNop(*packet_), 0);
  EXPECT_EQ(Bytes(record.begin(), record.begin() + 7),
            (Bytes{0x13, 0x01, 0x02, 0x03, 0x04, 0x05, 0x00}));
  ExpectScriptFollowed();
}

TEST_F(DeviceTest, NakWithoutATextOfItsOwnIsNamedByItsReason) {
  port_->Expect(FlagFrame({0x06}), FlagFrame({0x03, 0x00, 0x0D}));
  EXPECT_EQ(DmssNop(*packet_), 0);
  EXPECT_EQ(packet_->LastError(), "Cannot Do No Operation, Since NAK reason 13");
}

TEST(DmssNakTextTest, GivesEachReasonItsText) {
  EXPECT_EQ(DmssNakText(1), "invalid frame check sequence");
  EXPECT_EQ(DmssNakText(5), "packet was too long for phone's buffer");
  EXPECT_EQ(DmssNakText(12), "invalid security code");
  EXPECT_EQ(DmssNakText(0), "");
  EXPECT_EQ(DmssNakText(13), "");
}

TEST_F(DeviceTest, SaharaHelloResponseIsTwelveLittleEndianWords) {
  const Bytes packet =
      Join({{0x02, 0, 0, 0, 0x30, 0, 0, 0, 0x02, 0, 0, 0, 0x01, 0, 0, 0}, Bytes(32, 0x00)});
  port_->Expect(packet, {});
  EXPECT_EQ(SaharaSendHelloResponse(*packet_), 1);
  port_->ExpectShortWrite(packet, 40);
  EXPECT_EQ(SaharaSendHelloResponse(*packet_), 0);
  ExpectScriptFollowed();
}

struct DoneCase {
  const char* name;
  Bytes reply;  // empty: silence
  int result;
};

class SaharaDoneTest : public DeviceTest, public ::testing::WithParamInterface<DoneCase> {};

TEST_P(SaharaDoneTest, ChecksTheDoneResponse) {
  const Bytes done = {0x05, 0, 0, 0, 0x08, 0, 0, 0};
  if (GetParam().reply.empty()) {
    port_->ExpectSilence(done);
  } else {
    port_->Expect(done, GetParam().reply);
  }
  EXPECT_EQ(SaharaSendDone(*packet_), GetParam().result);
  ExpectScriptFollowed();
}

INSTANTIATE_TEST_SUITE_P(
    Replies, SaharaDoneTest,
    ::testing::Values(
        DoneCase{.name = "Done", .reply = {0x06, 0, 0, 0, 0x0C, 0, 0, 0, 0, 0, 0, 0}, .result = 1},
        DoneCase{.name = "WrongLength",
                 .reply = {0x06, 0, 0, 0, 0x10, 0, 0, 0, 0, 0, 0, 0},
                 .result = 0},
        DoneCase{.name = "WrongCommand",
                 .reply = {0x03, 0, 0, 0, 0x0C, 0, 0, 0, 0, 0, 0, 0},
                 .result = 0},
        DoneCase{.name = "TooShort", .reply = {0x06, 0, 0, 0}, .result = 0},
        DoneCase{.name = "Silence", .reply = {}, .result = 0}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tandor::testing
