// Building request frames and accepting or refusing reply frames.
#include "link/crc16.h"
#include "link/packet_fixture.h"

namespace tandor::testing {
namespace {

struct FrameCase {
  const char* name;
  PacketMode mode;
  Bytes body;
  Bytes frame;
};

class BuildFrameTest : public PacketTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(BuildFrameTest, PutsTheExpectedBytesOnTheWire) {
  const FrameCase& c = GetParam();
  Command(c.mode, c.body);
  if (c.mode == PacketMode::kRawDiag) {
    ASSERT_TRUE(packet_->SetRawRequest(c.body));
  }
  const size_t length = packet_->BuildFrame(0);
  EXPECT_EQ(length, c.frame.size());
  EXPECT_EQ(Bytes(packet_->Request().begin(), packet_->Request().end()), c.frame);
}

const FrameCase kFrameCases[] = {
    {.name = "DiagHasNoLeadingFlag",
     .mode = PacketMode::kDiag,
     .body = {0x0C},
     .frame = {0x0C, 0x14, 0x3A, 0x7E}},
    {.name = "DmssLeadsWithAFlag",
     .mode = PacketMode::kDmss,
     .body = {0x0C},
     .frame = {0x7E, 0x0C, 0x14, 0x3A, 0x7E}},
    {.name = "StreamingLeadsWithAFlag",
     .mode = PacketMode::kStreaming,
     .body = {0x0C},
     .frame = {0x7E, 0x0C, 0x14, 0x3A, 0x7E}},
    {.name = "RawDiagFramesTheCallersBody",
     .mode = PacketMode::kRawDiag,
     .body = {0x0C},
     .frame = {0x0C, 0x14, 0x3A, 0x7E}},
    {.name = "FlagAndEscapeInTheBodyAreEscaped",
     .mode = PacketMode::kDiag,
     .body = {0x7E, 0x7D, 0x01},
     .frame = {0x7D, 0x5E, 0x7D, 0x5D, 0x01, 0x3A, 0x07, 0x7E}},
    {.name = "EscapeInTheCrcIsEscaped",
     .mode = PacketMode::kDiag,
     .body = {0x10, 0x65},
     .frame = {0x10, 0x65, 0x7D, 0x5D, 0xAE, 0x7E}},
};

INSTANTIATE_TEST_SUITE_P(Modes, BuildFrameTest, ::testing::ValuesIn(kFrameCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PacketTest, BuildFramePassesItsTrailingByteToTheCodec) {
  Command(PacketMode::kStreaming, {0x1D});
  packet_->BuildFrame(1);
  EXPECT_EQ(codec_.last_trailing_byte, 1);
}

TEST_F(PacketTest, WorstCaseBlockFrameFitsTheRequestBuffer) {
  // A DMSS write: code, address, length and 1024 data bytes, every one of them a flag byte.
  Bytes body = {0x0F, 0x41, 0xA0, 0x00, 0x00, 0x04, 0x00};
  body.resize(7 + 1024, 0x7E);
  Command(PacketMode::kDmss, body);
  const size_t length = packet_->BuildFrame(0);
  ASSERT_GE(length, 2 + 7 + 2 * 1024u + 2);  // flags, header, escaped data, CRC
  ASSERT_LE(length, CPacket::kRequestBufferSize);

  const auto frame = packet_->Request();
  EXPECT_EQ(frame.front(), 0x7E);
  EXPECT_EQ(frame.back(), 0x7E);
  Bytes unescaped(length);
  unescaped.resize(HdlcUnescape(frame.subspan(1, length - 2), unescaped));
  ASSERT_EQ(unescaped.size(), body.size() + 2);
  EXPECT_TRUE(std::equal(body.begin(), body.end(), unescaped.begin()));
  EXPECT_TRUE(Crc16Valid(unescaped));
}

TEST_F(PacketTest, BodyLongerThanAnyRequestIsRefused) {
  Bytes body(CPacket::kMaxRequestBody + 1, 0x01);
  Command(PacketMode::kStreaming, body);
  EXPECT_EQ(packet_->BuildFrame(0), 0u);
  EXPECT_FALSE(packet_->LastError().empty());
  EXPECT_EQ(packet_->Transact(3, 100), 0);
  EXPECT_TRUE(port_->writes().empty());
}

TEST_F(PacketTest, AppendCrcWritesLowByteFirstAndChecksRoom) {
  Bytes buffer = {'1', '2', '3', '4', '5', '6', '7', '8', '9', 0, 0};
  EXPECT_EQ(CPacket::AppendCrc(buffer, 9), 11u);
  EXPECT_EQ(buffer[9], 0x6E);
  EXPECT_EQ(buffer[10], 0x90);
  EXPECT_EQ(CPacket::AppendCrc(buffer, 10), 0u);
}

TEST_F(PacketTest, NoCodecForTheModeFailsTheRequest) {
  packet_->SetCommandSet({});
  Command(PacketMode::kDiag, {0x0C});
  EXPECT_EQ(packet_->BuildFrame(0), 0u);
  EXPECT_EQ(packet_->LastError(), "No command set for packet mode 0");
}

// Reply frames, taken through one Transact try each.
struct ReplyCase {
  const char* name;
  PacketMode mode;
  Bytes reply;
  bool accepted;
  std::string_view error = {};
};

class ReplyFrameTest : public PacketTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(ReplyFrameTest, IsAcceptedOrRefusedWithItsReason) {
  const ReplyCase& c = GetParam();
  Command(c.mode, {0x02});
  port_->Expect({}, c.reply);
  EXPECT_EQ(packet_->Transact(1, 100), c.accepted ? 1 : 0);
  if (c.accepted) {
    EXPECT_EQ(codec_.parse_calls, 1);
    EXPECT_EQ(packet_->FrameLength(), 3u);
    EXPECT_EQ(packet_->ResponseRecord()[0], 0x02);
    EXPECT_EQ(packet_->Response().size(), 3u);
  } else {
    EXPECT_EQ(packet_->LastError(), c.error);
  }
}

const ReplyCase kReplyCases[] = {
    {.name = "DmssWithLeadingFlag",
     .mode = PacketMode::kDmss,
     .reply = {0x7E, 0x02, 0x6A, 0xD3, 0x7E},
     .accepted = true},
    {.name = "DmssWithoutLeadingFlag",
     .mode = PacketMode::kDmss,
     .reply = {0x02, 0x6A, 0xD3, 0x7E},
     .accepted = true},
    {.name = "StreamingWithoutLeadingFlag",
     .mode = PacketMode::kStreaming,
     .reply = {0x02, 0x6A, 0xD3, 0x7E},
     .accepted = true},
    {.name = "SeveralTrailingFlags",
     .mode = PacketMode::kStreaming,
     .reply = {0x7E, 0x02, 0x6A, 0xD3, 0x7E, 0x7E, 0x7E},
     .accepted = true},
    {.name = "Diag",
     .mode = PacketMode::kDiag,
     .reply = {0x02, 0x6A, 0xD3, 0x7E},
     .accepted = true},
    {.name = "WithoutEndFlag",
     .mode = PacketMode::kStreaming,
     .reply = {0x7E, 0x02, 0x6A, 0xD3},
     .accepted = false,
     .error = kTextNoEndFlag},
    {.name = "EscapedFlagIsNoEndFlag",
     .mode = PacketMode::kStreaming,
     .reply = {0x7E, 0x02, 0x6A, 0xD3, 0x7D, 0x5E},
     .accepted = false,
     .error = kTextNoEndFlag},
    {.name = "BadCrc",
     .mode = PacketMode::kStreaming,
     .reply = {0x7E, 0x02, 0x6A, 0xD4, 0x7E},
     .accepted = false,
     .error = kTextWrongCrc},
    {.name = "ShorterThanItsCrc",
     .mode = PacketMode::kStreaming,
     .reply = {0x7E, 0x02, 0x7E},
     .accepted = false,
     .error = kTextWrongCrc},
    {.name = "OnlyFlags",
     .mode = PacketMode::kStreaming,
     .reply = {0x7E, 0x7E},
     .accepted = false,
     .error = kTextNoEndFlag},
};

INSTANTIATE_TEST_SUITE_P(Replies, ReplyFrameTest, ::testing::ValuesIn(kReplyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PacketTest, RawModeKeepsTheReplyForTheCaller) {
  Command(PacketMode::kRawDiag, {});
  ASSERT_TRUE(packet_->SetRawRequest(Bytes{0x0C}));
  port_->Expect({0x0C, 0x14, 0x3A, 0x7E}, {0x0C, 0x14, 0x3A, 0x7E});
  EXPECT_EQ(packet_->Transact(1, 100), 1);
  EXPECT_EQ(codec_.parse_calls, 0);
  EXPECT_EQ(Bytes(packet_->Response().begin(), packet_->Response().end()),
            (Bytes{0x0C, 0x14, 0x3A}));
  ExpectScriptFollowed();
}

TEST_F(PacketTest, DecoderRefusalFailsTheTry) {
  codec_.accept = false;
  Command(PacketMode::kDmss, {0x02});
  port_->Expect({}, {0x7E, 0x02, 0x6A, 0xD3, 0x7E});
  EXPECT_EQ(packet_->Transact(1, 100), 0);
  EXPECT_EQ(codec_.parse_calls, 1);
}

}  // namespace
}  // namespace tandor::testing
