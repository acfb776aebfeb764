// Streaming download: request bodies, the hello reply, the partition table's second series,
// stream-write retries and the streaming error table.
#include <array>
#include <string>

#include "device/device_fixture.h"
#include "device/streaming_commands.h"

namespace tandor::testing {
namespace {

const std::string kNoReply = "Port Cannot Receive Desired Data from the Phone";

const Bytes kHelloRequest = {0x7E, 0x01, 0x51, 0x43, 0x4F, 0x4D, 0x20, 0x66, 0x61, 0x73,
                             0x74, 0x20, 0x64, 0x6F, 0x77, 0x6E, 0x6C, 0x6F, 0x61, 0x64,
                             0x20, 0x70, 0x72, 0x6F, 0x74, 0x6F, 0x63, 0x6F, 0x6C, 0x20,
                             0x68, 0x6F, 0x73, 0x74, 0x02, 0x02, 0x03, 0x98, 0xDE, 0x7E};

// A hello reply: code 0x02, 42 bytes, the identifier length at byte 43, then `present` bytes.
Bytes HelloReply(uint8_t length, size_t present) {
  Bytes body(44 + present, 0x00);
  body[0] = 0x02;
  body[43] = length;
  for (size_t i = 0; i < present; ++i)
    body[44 + i] = static_cast<uint8_t>('A' + i % 26);
  return FlagFrame(body);
}

std::string Letters(size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i)
    text.push_back(static_cast<char>('A' + i % 26));
  return text;
}

struct HelloCase {
  const char* name;
  uint8_t length;
  size_t present;
  size_t expected;
};

class StreamingHelloTest : public DeviceTest, public ::testing::WithParamInterface<HelloCase> {};

TEST_P(StreamingHelloTest, CopiesTheIdentifierCutToWhatFits) {
  const HelloCase& c = GetParam();
  port_->Expect(kHelloRequest, HelloReply(c.length, c.present));
  std::array<uint8_t, 100> identifier{};
  size_t length = 999;
  ASSERT_EQ(StreamingHello(*packet_, identifier, length), 1);
  EXPECT_EQ(length, c.expected);
  EXPECT_EQ(std::string(identifier.begin(), identifier.begin() + length), Letters(c.expected));
  EXPECT_EQ(packet_->HelloReply().size(), c.expected);
  ExpectScriptFollowed();
}

INSTANTIATE_TEST_SUITE_P(
    Replies, StreamingHelloTest,
    ::testing::Values(
        HelloCase{.name = "Empty", .length = 0, .present = 0, .expected = 0},
        HelloCase{.name = "Nand", .length = 9, .present = 9, .expected = 9},
        HelloCase{.name = "LengthPastReply", .length = 200, .present = 10, .expected = 10},
        HelloCase{.name = "LongerThanArea", .length = 120, .present = 120, .expected = 100}),
    [](const auto& info) { return info.param.name; });

TEST_F(DeviceTest, StreamingHelloWithoutReplyClearsTheHelloArea) {
  port_->Expect(kHelloRequest, HelloReply(4, 4));
  std::array<uint8_t, 100> identifier{};
  size_t length = 0;
  ASSERT_EQ(StreamingHello(*packet_, identifier, length), 1);
  port_->ExpectSilence(kHelloRequest);
  EXPECT_EQ(StreamingHello(*packet_, identifier, length), 0);
  EXPECT_EQ(length, 0u);
  EXPECT_TRUE(packet_->HelloReply().empty());
  ExpectScriptFollowed();
}

TEST_F(DeviceTest, SimpleStreamingCommandsSendTheirBodies) {
  port_->Expect(FlagFrame({0x09, 0x11}), FlagFrame({0x0A}));
  EXPECT_EQ(StreamingNop(*packet_), 1);
  port_->Expect(FlagFrame({0x0B}), FlagFrame({0x0C}));
  EXPECT_EQ(StreamingReset(*packet_), 1);
  port_->Expect(FlagFrame({0x15}), FlagFrame({0x16}));
  EXPECT_EQ(StreamingClose(*packet_), 1);
  port_->Expect(FlagFrame({0x17, 0x01}), FlagFrame({0x18}));
  EXPECT_EQ(StreamingSecurityMode(*packet_, 0x01), 1);
  port_->Expect(FlagFrame({0x1B, 0x0E, 'a', 'm', 's', 's'}), FlagFrame({0x1C}));
  EXPECT_EQ(StreamingOpenMultiImage(*packet_, 0x0E, Bytes{'a', 'm', 's', 's'}), 1);
  port_->Expect(FlagFrame({0x1B, 0x05}), FlagFrame({0x1C}));
  EXPECT_EQ(StreamingOpenMultiImage(*packet_, 0x05, {}), 1);
  ExpectScriptFollowed();
}

TEST_F(DeviceTest, UnknownReplyOrErrorFailsATransactTry) {
  port_->Expect(FlagFrame({0x09, 0x11}), FlagFrame({0x30}));
  EXPECT_EQ(StreamingNop(*packet_), 0);
  EXPECT_EQ(packet_->LastError(), "The Received Data from the Phone is failed");
  port_->Expect(FlagFrame({0x0B}), FlagFrame({0x0D, 0x0F, 0x00, 0x00, 0x00}));
  port_->Expect(FlagFrame({0x0B}), FlagFrame({0x0D, 0x0F, 0x00, 0x00, 0x00}));
  port_->Expect(FlagFrame({0x0B}), FlagFrame({0x0D, 0x0F, 0x00, 0x00, 0x00}));
  EXPECT_EQ(StreamingReset(*packet_), 0);
  EXPECT_EQ(packet_->ResponseRecord()[0], 0x0D);
  EXPECT_EQ(packet_->ResponseRecord()[1], 0x0F);
  EXPECT_EQ(packet_->LastError(), "Command out of sequence");
  ExpectScriptFollowed();
}

TEST_F(DeviceTest, SecurityModeErrorNamesTheStreamingError) {
  port_->Expect(FlagFrame({0x17, 0x01}), FlagFrame({0x0D, 0x0F, 0x00, 0x00, 0x00}));
  EXPECT_EQ(StreamingSecurityMode(*packet_, 0x01), 0);
  EXPECT_EQ(packet_->LastError(), "Cannot go into security, Since Command out of sequence");
}

// --- Partition table ----------------------------------------------------------------------------

const Bytes kTable = {0xAA, 0x7E, 0xBB};
const Bytes kTableRequest = FlagFrame({0x19, 0x00, 0xAA, 0x7E, 0xBB});
const Bytes kTableOverride = FlagFrame({0x19, 0x01, 0xAA, 0x7E, 0xBB});

TEST_F(DeviceTest, PartitionTableAcceptedAtOnce) {
  port_->Expect(kTableRequest, FlagFrame({0x1A, 0x00}));
  EXPECT_EQ(StreamingPartitionTable(*packet_, false, kTable), 1);
  EXPECT_FALSE(packet_->PartitionOverride());
  ExpectScriptFollowed();
}

TEST_F(DeviceTest, DifferentPartitionTableIsSentAgainWithOverride) {
  // The first series resends its frame unchanged; the second one carries the override.
  for (int i = 0; i < 3; ++i)
    port_->Expect(kTableRequest, FlagFrame({0x1A, 0x01}));
  port_->Expect(kTableOverride, FlagFrame({0x1A, 0x00}));
  EXPECT_EQ(StreamingPartitionTable(*packet_, false, kTable), 1);
  EXPECT_FALSE(packet_->PartitionOverride());
  ExpectScriptFollowed();
}

TEST_F(DeviceTest, PartitionTableErrorReplyNamesTheStreamingError) {
  for (int i = 0; i < 3; ++i)
    port_->Expect(kTableOverride, FlagFrame({0x0D, 0x05, 0x00, 0x00, 0x00}));
  for (int i = 0; i < 3; ++i)
    port_->Expect(kTableOverride, FlagFrame({0x0D, 0x05, 0x00, 0x00, 0x00}));
  EXPECT_EQ(StreamingPartitionTable(*packet_, true, kTable), 0);
  EXPECT_EQ(packet_->LastError(), "Cannot download partition, Since Invalid Command");
  ExpectScriptFollowed();
}

TEST_F(DeviceTest, PartitionTableRefusalNamesItsStatus) {
  // The security mode's exchange before it leaves its elapsed time; the refusal must not read as
  // "Since time is 13(ms)".
  packet_->SetLastError("time is 13(ms)");
  for (int i = 0; i < 3; ++i)
    port_->Expect(kTableRequest, FlagFrame({0x1A, 0x02}));
  EXPECT_EQ(StreamingPartitionTable(*packet_, false, kTable), 0);
  EXPECT_EQ(packet_->LastError(),
            "Cannot download partition, Since the partition table was refused with status 2");

  for (int i = 0; i < 6; ++i)
    port_->Expect(i < 3 ? kTableRequest : kTableOverride, FlagFrame({0x1A, 0x01}));
  EXPECT_EQ(StreamingPartitionTable(*packet_, false, kTable), 0);
  EXPECT_EQ(packet_->LastError(),
            "Cannot download partition, Since the partition table was refused with status 1");
  ExpectScriptFollowed();
}

TEST_F(DeviceTest, PartitionTableSecondSeriesFailureGivesTheMessage) {
  port_->Expect(kTableRequest, FlagFrame({0x1A, 0x01}));
  port_->Expect(kTableRequest, FlagFrame({0x1A, 0x01}));
  port_->Expect(kTableRequest, FlagFrame({0x1A, 0x01}));
  for (int i = 0; i < 3; ++i)
    port_->ExpectSilence(kTableOverride);
  EXPECT_EQ(StreamingPartitionTable(*packet_, false, kTable), 0);
  EXPECT_EQ(packet_->LastError(), "Cannot download partition, Since " + kNoReply);
  ExpectScriptFollowed();
}

TEST_F(DeviceTest, PartitionTableNeverAnsweredIsAFailure) {
  for (int i = 0; i < 3; ++i)
    port_->ExpectSilence(kTableRequest);
  EXPECT_EQ(StreamingPartitionTable(*packet_, false, kTable), 0);
  EXPECT_EQ(packet_->LastError(), "Cannot download partition, Since " + kNoReply);
  ExpectScriptFollowed();
}

// --- Stream write -------------------------------------------------------------------------------

const Bytes kWriteData = {0x10, 0x7D, 0x20};
const Bytes kWriteRequest = FlagFrame({0x07, 0x00, 0x10, 0x00, 0x00, 0x10, 0x7D, 0x20});
const Bytes kError18 = FlagFrame({0x0D, 0x12, 0x00, 0x00, 0x00});

TEST_F(DeviceTest, StreamWriteRetriesAfterAnErrorReply) {
  port_->Expect(kWriteRequest, kError18);
  port_->Expect(kWriteRequest, FlagFrame({0x08, 0x00, 0x10, 0x00, 0x00}));
  EXPECT_EQ(StreamWrite(*packet_, kWriteData, 0x1000), 1);
  ASSERT_EQ(packet_->AckList().size(), 1u);
  EXPECT_EQ(packet_->AckList()[0], 0x1000u);
  ExpectScriptFollowed();
}

TEST_F(DeviceTest, StreamWriteGivesUpAfterFiveAttemptsOneSecondApart) {
  for (int i = 0; i < 5; ++i)
    port_->Expect(kWriteRequest, kError18);
  const uint32_t start = clock_.TickCount();
  EXPECT_EQ(StreamWrite(*packet_, kWriteData, 0x1000), 0);
  EXPECT_EQ(packet_->LastError(), "Write a Block of Data to Memory Failed, Since Out of space");
  EXPECT_GE(clock_.TickCount() - start, 5000u);
  ExpectScriptFollowed();
}

TEST_F(DeviceTest, StreamWriteRefusesMoreThanOneBlock) {
  EXPECT_EQ(StreamWrite(*packet_, Bytes(1025, 0x00), 0x1000), 0);
  EXPECT_TRUE(port_->writes().empty());
}

TEST_F(DeviceTest, HsdlRequestsCarryTheValueMostSignificantByteFirst) {
  EXPECT_EQ(packet_->SendStreamingNoWait(0x1D, 0x00123456), 1);
  EXPECT_EQ(packet_->SendStreamingNoWait(0x28, 0x0A0B0C0D), 1);
  ASSERT_EQ(port_->writes().size(), 2u);
  EXPECT_EQ(port_->writes()[0], (Bytes{0x7E, 0x1D, 0x01, 0x00, 0x00, 0x00, 0x00, 0x12, 0x34, 0x56,
                                       0x01, 0xF3, 0x80, 0x7E}));
  EXPECT_EQ(port_->writes()[1],
            FlagFrame({0x28, 0x01, 0x00, 0x00, 0x00, 0x0A, 0x0B, 0x0C, 0x0D, 0x01}));
}

TEST(StreamingErrorTextTest, KnowsTheTableAndCallsTheRestIllegal) {
  const StreamingCodec codec;
  EXPECT_EQ(codec.ErrorText(2), "Invalid destination address");
  EXPECT_EQ(codec.ErrorText(15), "Command out of sequence");
  EXPECT_EQ(codec.ErrorText(18), "Out of space");
  for (uint32_t code : {0u, 1u, 6u, 11u, 19u, 0xFFFFFFFFu})
    EXPECT_EQ(codec.ErrorText(code), "Illegal reason") << code;
}

}  // namespace
}  // namespace tandor::testing
