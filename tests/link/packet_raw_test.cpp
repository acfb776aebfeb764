// The raw reads of the fast transfers: several replies in one read, the buffered frame reader and
// the waits built on it.
#include "link/packet_fixture.h"
#include "link/stream_frames.h"

namespace tandor::testing {
namespace {

const Bytes kAck1000 = {0x7E, 0x08, 0x00, 0x10, 0x00, 0x00, 0xC2, 0x10, 0x7E};
const Bytes kAck1400 = {0x7E, 0x08, 0x00, 0x14, 0x00, 0x00, 0xA3, 0x73, 0x7E};
const Bytes kError18 = {0x7E, 0x0D, 0x12, 0x00, 0x00, 0x00, 0xD4, 0x49, 0x7E};
const Bytes kHsdl = {0x7E, 0x1E, 0x01, 0x01, 0x00, 0x00, 0xE8, 0x5C, 0x7E};
const Bytes kChecksum = {0x7E, 0x29, 0x01, 0x02, 0x03, 0x04, 0xCD, 0x3B, 0x7E};

class RawReadTest : public PacketTest {
 protected:
  int ReadChunk(const Bytes& bytes) {
    port_->Deliver(bytes);
    return packet_->Reader().ReadRawChunk();
  }
  std::vector<uint32_t> Acks() const {
    return {packet_->AckList().begin(), packet_->AckList().end()};
  }
};

TEST_F(RawReadTest, SeveralFramesInOneReadAreEachProcessed) {
  EXPECT_EQ(ReadChunk(Join({kAck1000, kAck1400})), 1);
  EXPECT_EQ(Acks(), (std::vector<uint32_t>{0x1000, 0x1400}));
}

TEST_F(RawReadTest, AReadWithoutItsLeadingFlagStartsInsideAFrame) {
  EXPECT_EQ(ReadChunk(Join({Bytes(kAck1000.begin() + 1, kAck1000.end()), kAck1400})), 1);
  EXPECT_EQ(Acks(), (std::vector<uint32_t>{0x1000, 0x1400}));
}

TEST_F(RawReadTest, SharedFlagBetweenFramesOnlyClosesTheFirst) {
  // "7E A 7E B 7E": the flag after A closes it, so B lies outside any frame.
  Bytes shared = kAck1000;
  shared.insert(shared.end(), kAck1400.begin() + 1, kAck1400.end());
  EXPECT_EQ(ReadChunk(shared), 1);
  EXPECT_EQ(Acks(), (std::vector<uint32_t>{0x1000}));
}

TEST_F(RawReadTest, ErrorReplySetsItsTextAndFails) {
  EXPECT_EQ(ReadChunk(Join({kAck1000, kError18})), 0);
  EXPECT_EQ(packet_->LastError(), "Out of space");
  EXPECT_EQ(Acks(), (std::vector<uint32_t>{0x1000}));
}

TEST_F(RawReadTest, TheCommandSetInUseNamesTheErrorReplies) {
  packet_->SetCommandSet({});
  EXPECT_EQ(ReadChunk(kError18), 0);
  EXPECT_EQ(packet_->LastError(), UnknownErrorText(18));
}

TEST_F(RawReadTest, StatusRepliesFillTheResponseRecord) {
  for (const Bytes& reply : {kHsdl, kChecksum}) {
    EXPECT_EQ(ReadChunk(reply), 1);
    const auto record = packet_->ResponseRecord();
    EXPECT_EQ(Bytes(record.begin(), record.begin() + 5),
              Bytes(reply.begin() + 1, reply.begin() + 6));
  }
}

TEST_F(RawReadTest, BadCrcFailsButKeepsTheGoodFrames) {
  Bytes broken = kAck1400;
  broken[6] ^= 0x01;
  EXPECT_EQ(ReadChunk(Join({kAck1000, broken})), 0);
  EXPECT_EQ(packet_->LastError(), kTextRawCrc);
  EXPECT_EQ(Acks(), (std::vector<uint32_t>{0x1000}));
}

TEST_F(RawReadTest, MalformedFramesFailCleanly) {
  EXPECT_EQ(ReadChunk(FlagFrame({0x08, 0x00, 0x10})), 0);  // address cut short
  EXPECT_EQ(packet_->LastError(), kTextReplyFailed);
  EXPECT_EQ(ReadChunk({0x7E, 0x7E, 0x7E}), 1);  // only fill between frames
  EXPECT_EQ(ReadChunk(FlagFrame({})), 1);       // nothing but a CRC
  EXPECT_TRUE(Acks().empty());
}

TEST_F(RawReadTest, AcknowledgementsBeyondTheListAreDropped) {
  Bytes many;
  for (uint32_t i = 0; i < 100; ++i) {
    const Bytes frame = FlagFrame({0x08, static_cast<uint8_t>(i), 0x00, 0x00, 0x00});
    many.insert(many.end(), frame.begin(), frame.end());
  }
  ASSERT_LE(many.size(), CPacket::kResponseBufferSize);
  EXPECT_EQ(ReadChunk(many), 1);
  ASSERT_EQ(Acks().size(), CPacket::kAckListCapacity);
  EXPECT_EQ(Acks().back(), 63u);
}

TEST_F(RawReadTest, NothingToReadIsSuccessWithoutAcknowledgements) {
  ReadChunk(kAck1000);
  EXPECT_EQ(packet_->Reader().ReadRawChunk(), 1);
  EXPECT_TRUE(Acks().empty());
}

TEST_F(RawReadTest, BufferedReaderHandsOutOneFrameAtATime) {
  port_->Deliver(Join({kAck1000, kAck1400}));
  EXPECT_EQ(packet_->ReadBufferedFrame(), 1);
  EXPECT_EQ(Acks(), (std::vector<uint32_t>{0x1000}));
  EXPECT_EQ(packet_->ReadBufferedFrame(), 1);
  EXPECT_EQ(Acks(), (std::vector<uint32_t>{0x1400}));
  EXPECT_EQ(packet_->ReadBufferedFrame(), 1);
  EXPECT_TRUE(Acks().empty());
}

// A USB packet may end anywhere in a frame: the rest that follows within a read's timeout
// completes it, whichever raw read took the first part.
TEST_F(RawReadTest, AFrameArrivingInTwoPiecesIsReadWhole) {
  const Bytes both = Join({kAck1000, kAck1400});
  port_->Deliver(Bytes(both.begin(), both.begin() + 13));
  port_->Deliver(Bytes(both.begin() + 13, both.end()), 1);
  EXPECT_EQ(packet_->Reader().ReadRawChunk(), 1);
  EXPECT_EQ(Acks(), (std::vector<uint32_t>{0x1000, 0x1400}));

  port_->Deliver(Bytes(kHsdl.begin(), kHsdl.begin() + 4), 50);
  port_->Deliver(Bytes(kHsdl.begin() + 4, kHsdl.end()), 51);
  EXPECT_EQ(packet_->WaitForAckFrame(0x1E), 1);

  port_->Deliver(Bytes(kChecksum.begin(), kChecksum.begin() + 1));  // the opening flag alone
  port_->Deliver(Bytes(kChecksum.begin() + 1, kChecksum.end()), 20);
  EXPECT_EQ(packet_->ReadBufferedFrame(), 1);
  EXPECT_EQ(packet_->ResponseRecord()[0], 0x29);
}

TEST_F(RawReadTest, ACutFrameWaitsNoLongerThanOneReadForItsRest) {
  port_->Deliver(Bytes(kAck1000.begin(), kAck1000.begin() + 5));
  uint64_t start = clock_.NowMs();
  EXPECT_EQ(packet_->Reader().ReadRawChunk(), 1);
  EXPECT_EQ(clock_.NowMs() - start, 30u);
  EXPECT_TRUE(Acks().empty());

  port_->Deliver(Bytes(kAck1400.begin(), kAck1400.begin() + 5));
  port_->Deliver(Bytes(kAck1400.begin() + 5, kAck1400.end()), 31);  // too late for that read
  start = clock_.NowMs();
  packet_->ReadBufferedFrame();
  EXPECT_EQ(clock_.NowMs() - start, 30u);
  EXPECT_TRUE(Acks().empty());
}

TEST_F(RawReadTest, ClearRequestDropsPendingLookAhead) {
  port_->Deliver(Join({kAck1000, kAck1400}));
  EXPECT_EQ(packet_->ReadBufferedFrame(), 1);
  packet_->ClearRequest();
  port_->Deliver(kChecksum);
  EXPECT_EQ(packet_->ReadBufferedFrame(), 1);
  EXPECT_TRUE(Acks().empty());
  EXPECT_EQ(packet_->ResponseRecord()[0], 0x29);
}

TEST_F(RawReadTest, WaitForAckFrameSucceedsOnStatusOne) {
  port_->Deliver(kAck1000);
  port_->Deliver(kHsdl, 50);
  EXPECT_EQ(packet_->WaitForAckFrame(0x1E), 1);
  EXPECT_EQ(packet_->ResponseRecord()[0], 0);  // cleared for the next wait
}

TEST_F(RawReadTest, WaitForAckFrameTakesTheReadyFrameWhenItArrives) {
  port_->Deliver(kAck1000, 2);
  port_->Deliver(kHsdl, 1503);
  const uint64_t start = clock_.NowMs();
  EXPECT_EQ(packet_->WaitForAckFrame(0x1E), 1);
  EXPECT_EQ(clock_.NowMs() - start, 1503u);  // not rounded up to a poll step
}

TEST_F(RawReadTest, WaitForAckFrameGivesUpAfterEightSeconds) {
  // Its bound is the 200 passes it is made of, each a 30 ms read and a 10 ms poll step while the
  // device is silent, as time on the clock.
  const uint64_t start = clock_.NowMs();
  EXPECT_EQ(packet_->WaitForAckFrame(0x1E), 0);
  EXPECT_EQ(clock_.NowMs() - start, 8000u);
  EXPECT_EQ(packet_->LastError(), "No reply 0x1E with status 1 within 8000 ms");

  port_->Deliver(FlagFrame({0x1E, 0x00, 0x00, 0x00, 0x00}));  // matching code, status 0
  EXPECT_EQ(packet_->WaitForAckFrame(0x1E), 0);
  EXPECT_EQ(packet_->ResponseRecord()[0], 0);
}

struct ReplyCodeCase {
  const char* name;
  Bytes fields;  // code, status, flag, two more bytes
  int result;
  ReplyCodeState state;
  uint8_t record_code_after;
};

class ReplyCodeTest : public RawReadTest, public ::testing::WithParamInterface<ReplyCodeCase> {};

TEST_P(ReplyCodeTest, GivesItsStateAndResult) {
  const ReplyCodeCase& c = GetParam();
  port_->Deliver(kAck1000);
  port_->Deliver(FlagFrame(c.fields), 100);
  ReplyCodeState state = ReplyCodeState::kNone;
  EXPECT_EQ(packet_->WaitForReplyCode(2, c.fields[0], state), c.result);
  EXPECT_EQ(state, c.state);
  EXPECT_EQ(packet_->ResponseRecord()[0], c.record_code_after);
}

INSTANTIATE_TEST_SUITE_P(States, ReplyCodeTest,
                         ::testing::Values(ReplyCodeCase{.name = "DoneWithFlag",
                                                         .fields = {0x29, 0x00, 0x01, 0, 0},
                                                         .result = 1,
                                                         .state = ReplyCodeState::kFlagged,
                                                         .record_code_after = 0x00},
                                           ReplyCodeCase{.name = "DoneWithoutFlag",
                                                         .fields = {0x29, 0x00, 0x00, 0, 0},
                                                         .result = 1,
                                                         .state = ReplyCodeState::kUnflagged,
                                                         .record_code_after = 0x00},
                                           ReplyCodeCase{.name = "ChecksumWrong",
                                                         .fields = {0x29, 0x01, 0x00, 0, 0},
                                                         .result = 0,
                                                         .state = ReplyCodeState::kRefused,
                                                         .record_code_after = 0x29},
                                           ReplyCodeCase{.name = "OtherStatus",
                                                         .fields = {0x1E, 0x02, 0x00, 0, 0},
                                                         .result = 0,
                                                         .state = ReplyCodeState::kNone,
                                                         .record_code_after = 0x00}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RawReadTest, WaitForReplyCodeTimesOutAfterItsPasses) {
  // A thousand passes of 40 ms for each second asked for.
  ReplyCodeState state = ReplyCodeState::kFlagged;
  const uint64_t start = clock_.NowMs();
  EXPECT_EQ(packet_->WaitForReplyCode(1, 0x29, state), 0);
  EXPECT_EQ(clock_.NowMs() - start, 40000u);
  EXPECT_EQ(state, ReplyCodeState::kNone);
  EXPECT_EQ(packet_->LastError(), "No reply 0x29 within 40 s");
}

TEST_F(RawReadTest, ReplyWaitsOnAPortThatCannotReadStillEndAtTheirBound) {
  // The queue shows bytes that no read can take: the passes must still let time pass.
  port_->Deliver(kChecksum);
  port_->SetReadsFail(true);
  ReplyCodeState state = ReplyCodeState::kFlagged;
  uint64_t start = clock_.NowMs();
  EXPECT_EQ(packet_->WaitForReplyCode(1, 0x29, state), 0);
  EXPECT_EQ(clock_.NowMs() - start, 40000u);
  start = clock_.NowMs();
  EXPECT_EQ(packet_->WaitForAckFrame(0x29), 0);
  EXPECT_EQ(clock_.NowMs() - start, 8000u);
  packet_->ClosePort();
  start = clock_.NowMs();
  EXPECT_EQ(packet_->WaitForAckFrame(0x29), 0);
  EXPECT_EQ(clock_.NowMs() - start, 8000u);
  EXPECT_EQ(packet_->ReadRawWithTimeout(), 0);
  EXPECT_EQ(packet_->LastError(), kTextCannotReceive);
}

TEST_F(RawReadTest, SendStreamingNoWaitSendsTheValueMostSignificantByteFirst) {
  codec_.body_length = 1;
  port_->ExpectSilence({0x7E, 0x1D, 0x1C, 0x3B, 0x7E});
  EXPECT_EQ(packet_->SendStreamingNoWait(0x1D, 0x00123456), 1);
  EXPECT_EQ(packet_->Mode(), PacketMode::kStreaming);
  EXPECT_EQ(codec_.last_trailing_byte, 1);
  EXPECT_EQ(packet_->HsdlValue(), (std::array<uint8_t, 4>{0x00, 0x12, 0x34, 0x56}));
  EXPECT_EQ(port_->purges().back(), kPurgeAll);
  ExpectScriptFollowed();

  port_->ExpectShortWrite({}, 0);
  EXPECT_EQ(packet_->SendStreamingNoWait(0x1D, 1), 0);
  EXPECT_EQ(packet_->LastError(), kTextCannotSend);
}

TEST_F(RawReadTest, ReadRawWithTimeoutTakesOneSettledRead) {
  // Unframed bytes end 30 ms after the last of them; a pause shorter than that joins the pieces.
  port_->Deliver({0x01, 0x00, 0x00, 0x00}, 10);
  port_->Deliver({0x30, 0x00, 0x00, 0x00}, 35);
  const uint64_t first = clock_.NowMs();
  EXPECT_EQ(packet_->ReadRawWithTimeout(), 1);
  EXPECT_EQ(packet_->Response().size(), 8u);
  EXPECT_EQ(clock_.NowMs() - first, 35u + 30u);

  const uint64_t start = clock_.NowMs();
  EXPECT_EQ(packet_->ReadRawWithTimeout(), 0);
  EXPECT_GT(clock_.NowMs() - start, 5000u);

  port_->Deliver(Bytes(1025, 0x01));
  EXPECT_EQ(packet_->ReadRawWithTimeout(), 0);
  EXPECT_EQ(packet_->LastError(), kTextReplyFailed);

  packet_->PortPurge(kPurgeAll);
  port_->SetReadsFail(true);
  port_->Deliver({0x06, 0x00, 0x00, 0x00});
  EXPECT_EQ(packet_->ReadRawWithTimeout(), 0);  // counted, but the read took nothing
  EXPECT_EQ(packet_->LastError(), kTextCannotReceive);
}

TEST_F(RawReadTest, StreamWriteFrameIsBuiltInOnePass) {
  const Bytes data = {0x7E};
  EXPECT_EQ(packet_->BuildStreamWriteFrame(data, 0x10), 11u);
  EXPECT_EQ(Bytes(packet_->Request().begin(), packet_->Request().end()),
            (Bytes{0x7E, 0x07, 0x10, 0x00, 0x00, 0x00, 0x7D, 0x5E, 0xE7, 0xC5, 0x7E}));

  port_->ExpectSilence({0x7E, 0x07, 0x10, 0x00, 0x00, 0x00, 0x7D, 0x5E, 0xE7, 0xC5, 0x7E});
  EXPECT_EQ(packet_->SendRequest(), 11u);
  ExpectScriptFollowed();

  const Bytes worst(1024, 0x7D);
  const size_t length = packet_->BuildStreamWriteFrame(worst, 0x7E7E7E7E);
  EXPECT_GE(length, 2 + 1 + 8 + 2048 + 2u);
  EXPECT_LE(length, CPacket::kRequestBufferSize);
  EXPECT_EQ(packet_->BuildStreamWriteFrame(Bytes(1025, 0x00), 0), 0u);
}

}  // namespace
}  // namespace tandor::testing
