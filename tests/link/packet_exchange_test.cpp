// Transact and TransactTimed: the exchange rules, their retries and their timing on the virtual
// clock.
#include "link/packet_fixture.h"
#include "trace_capture.h"

namespace tandor::testing {
namespace {

// The diag request is the body 0x0C with its two CRC bytes and only a closing flag, while the
// streaming request also opens with a flag, as Frame builds them; each reply repeats its request's
// bytes.
const Bytes kDiagRequest = {0x0C, 0x14, 0x3A, 0x7E};  // DIAG 0x0C
const Bytes kDiagReply = {0x0C, 0x14, 0x3A, 0x7E};
const Bytes kStreamRequest = {0x7E, 0x02, 0x6A, 0xD3, 0x7E};
const Bytes kStreamReply = {0x7E, 0x02, 0x6A, 0xD3, 0x7E};

// One way a single try can fail: an accepted_bytes other than SIZE_MAX makes the write short, an
// empty reply means silence, and otherwise the reply is delivered; error is the LastError text
// expected afterwards.
struct FailedTry {
  const char* name;
  Bytes reply;  // empty: silence
  size_t accepted_bytes;
  std::string_view error;
};

class FailedTryTest : public PacketTest, public ::testing::WithParamInterface<FailedTry> {
 protected:
  // The short write is checked first, so a case with both a reply and a short count scripts only
  // the short write.
  void ScriptFailedTry() {
    const FailedTry& c = GetParam();
    if (c.accepted_bytes != SIZE_MAX) {
      port_->ExpectShortWrite(kDiagRequest, c.accepted_bytes);
    } else if (c.reply.empty()) {
      port_->ExpectSilence(kDiagRequest);
    } else {
      port_->Expect(kDiagRequest, c.reply);
    }
  }
};

// After one failed try a good reply follows, so Transact must succeed on its second write, and the
// script proves it sent the same frame again.
TEST_P(FailedTryTest, IsRetriedWithTheSameFrame) {
  Command(PacketMode::kDiag, {0x0C});
  ScriptFailedTry();
  port_->Expect(kDiagRequest, kDiagReply);
  EXPECT_EQ(packet_->Transact(3, 100), 1);
  EXPECT_EQ(port_->writes().size(), 2u);
  ExpectScriptFollowed();
}

// When all three tries fail the same way, Transact gives 0, keeps that failure's own text and
// makes exactly three writes.
TEST_P(FailedTryTest, FailsWithItsReasonWhenEveryTryFails) {
  Command(PacketMode::kDiag, {0x0C});
  for (int i = 0; i < 3; ++i)
    ScriptFailedTry();
  EXPECT_EQ(packet_->Transact(3, 100), 0);
  EXPECT_EQ(packet_->LastError(), GetParam().error);
  EXPECT_EQ(port_->writes().size(), 3u);
  EXPECT_TRUE(port_->ScriptDone());
}

// The bad-CRC reply differs from the good one only in one CRC byte, the end-flag case lacks only
// its last byte, and 1025 bytes overflow the reply buffer.
const FailedTry kFailedTries[] = {
    {.name = "Silence", .reply = {}, .accepted_bytes = SIZE_MAX, .error = kTextCannotReceive},
    {.name = "ShortWrite", .reply = {}, .accepted_bytes = 2, .error = kTextCannotSend},
    {.name = "BadCrc",
     .reply = {0x0C, 0x14, 0x3B, 0x7E},
     .accepted_bytes = SIZE_MAX,
     .error = kTextWrongCrc},
    {.name = "NoEndFlag",
     .reply = {0x0C, 0x14, 0x3A},
     .accepted_bytes = SIZE_MAX,
     .error = kTextNoEndFlag},
    {.name = "DiagErrorReply",
     .reply = {0x13, 0x0C, 0xD2, 0x7A, 0x7E},
     .accepted_bytes = SIZE_MAX,
     .error = "Bad command"},
    {.name = "MoreThanABuffer",
     .reply = Bytes(1025, 0x0C),
     .accepted_bytes = SIZE_MAX,
     .error = kTextReplyFailed},
};

// The lambda names each instance after its case, so a failure shows which fault it was.
INSTANTIATE_TEST_SUITE_P(Faults, FailedTryTest, ::testing::ValuesIn(kFailedTries),
                         [](const auto& info) { return std::string(info.param.name); });

struct DiagErrorCase {
  uint8_t code;
  std::string_view text;
};

TEST_F(PacketTest, DiagErrorRepliesGiveTheirTexts) {
  const DiagErrorCase cases[] = {
      {0x13, "Bad command"},
      {0x14, "The Request packet has invalid or inconsistent parameters"},
      {0x15, "The Request packet has an invalid length"},
      {0x18, "the DMSS isn't in a particular mode"},
      {0x42, "the correct SPC has not yet been entered to unlock service programming"},
      {0x47, "the correct Security Password has not yet been entered to unlock the phone"},
      {0x99, "unknow reason"},
  };
  // The first byte of the reply chooses the text, and a code the table does not know, 0x99 here,
  // gets the generic text; parse_calls staying 0 shows that error replies never reach the codec.
  for (const DiagErrorCase& c : cases) {
    Command(PacketMode::kDiag, {0x0C});
    port_->Expect(kDiagRequest, {c.code, 0x0C, 0x00, 0x00, 0x7E});
    EXPECT_EQ(packet_->Transact(1, 100), 0);
    EXPECT_EQ(packet_->LastError(), c.text) << "code " << int(c.code);
  }
  EXPECT_EQ(codec_.parse_calls, 0);
}

// A reply to command 0x59 that the codec refuses fails at once: one write, although three tries
// are allowed.
TEST_F(PacketTest, FailedReplyToCommand59IsNotRetried) {
  Command(PacketMode::kDiag, {0x59, 0x01});
  codec_.accept = false;
  port_->Expect({0x59, 0x01, 0x21, 0x1A, 0x7E}, {0x59, 0x01, 0x21, 0x1A, 0x7E});
  EXPECT_EQ(packet_->Transact(3, 100), 0);
  EXPECT_EQ(port_->writes().size(), 1u);
  ExpectScriptFollowed();
}

// Bytes left over from an earlier command wait in the port; the full purge before the write keeps
// them out of this reply.
TEST_F(PacketTest, EveryTryPurgesBeforeItWrites) {
  Command(PacketMode::kDiag, {0x0C});
  port_->Deliver({0x55, 0x55});  // a late reply of an earlier command
  port_->Expect(kDiagRequest, kDiagReply);
  const size_t purges_before = port_->purges().size();
  EXPECT_EQ(packet_->Transact(1, 100), 1);
  ASSERT_EQ(port_->purges().size(), purges_before + 1);
  EXPECT_EQ(port_->purges().back(), kPurgeAll);
}

TEST_F(PacketTest, ZeroTriesSendNothingAndFail) {
  Command(PacketMode::kDiag, {0x0C});
  EXPECT_EQ(packet_->Transact(0, 100), 0);
  // 256 wraps to 0 in the 8-bit count, so this call also sends nothing.
  EXPECT_EQ(packet_->Transact(256, 100), 0);  // the count is an 8-bit number
  EXPECT_TRUE(port_->writes().empty());
}

TEST_F(PacketTest, WaitsUntilTheReplyStopsGrowing) {
  Command(PacketMode::kStreaming, {0x02});
  // The reply comes in three pieces whose gaps stay within the settle time, so they are joined
  // into one framed reply.
  port_->ExpectPieces(kStreamRequest, {{1, {0x7E, 0x02}}, {3, {0x6A}}, {3, {0xD3, 0x7E}}});
  EXPECT_EQ(packet_->Transact(1, 100), 1);
}

TEST_F(PacketTest, ReplyPausingLongerThanTheSettleTimeIsCutShort) {
  Command(PacketMode::kStreaming, {0x02});
  // The 30 ms gap is longer than the settle time, so only the first two bytes are taken and the
  // missing closing flag fails the try.
  port_->ExpectPieces(kStreamRequest, {{1, {0x7E, 0x02}}, {30, {0x6A, 0xD3, 0x7E}}});
  EXPECT_EQ(packet_->Transact(1, 100), 0);
  EXPECT_EQ(packet_->LastError(), kTextNoEndFlag);
}

TEST_F(PacketTest, SilenceWaitsOutTheTimeoutOnly) {
  Command(PacketMode::kDiag, {0x0C});
  port_->ExpectSilence(kDiagRequest);
  // Silence must cost the 100 ms timeout plus at most 10 ms of polling, not several timeouts.
  const uint64_t start = clock_.NowMs();
  EXPECT_EQ(packet_->Transact(1, 100), 0);
  const uint64_t waited = clock_.NowMs() - start;
  EXPECT_GT(waited, 100u);
  EXPECT_LE(waited, 110u);
}

TEST_F(PacketTest, CompleteReplyEndsTheWaitWhenItArrives) {
  // The closing flag after content ends the wait at the reply's arrival, 3 ms after the write,
  // whatever the settle time; the stability test is only for bytes without a closing flag.
  struct Case {
    Bytes body;
    Bytes request;
  };
  const Case cases[] = {{{0x0C}, kDiagRequest},
                        {{0x26, 0x01, 0x00}, {0x26, 0x01, 0x00, 0xF6, 0x0A, 0x7E}}};
  for (const Case& c : cases) {
    Command(PacketMode::kDiag, c.body);
    // The reply is the request itself, arriving 3 ms after the write, so the 1000 ms timeout never
    // comes into play.
    port_->Expect(c.request, c.request, 3);
    const uint64_t start = clock_.NowMs();
    EXPECT_EQ(packet_->Transact(1, 1000), 1);
    EXPECT_EQ(clock_.NowMs() - start, 3u);
  }
  ExpectScriptFollowed();
}

TEST_F(PacketTest, ReplyWithoutClosingFlagEndsAfterItsSettleTime) {
  // 5 ms without growth end a reply that lacks its closing flag; NV reads and writes, whose
  // replies come from slow storage, wait 20 ms.
  struct Case {
    Bytes body;
    Bytes request;
    uint64_t settle_ms;
  };
  const Case cases[] = {{.body = {0x0C}, .request = kDiagRequest, .settle_ms = 5},
                        {.body = {0x26, 0x01, 0x00},
                         .request = {0x26, 0x01, 0x00, 0xF6, 0x0A, 0x7E},
                         .settle_ms = 20}};
  for (const Case& c : cases) {
    Command(PacketMode::kDiag, c.body);
    // The reply lacks its closing flag, so the wait runs 3 ms until it arrives plus the settle
    // time: 8 ms for 0x0C and 23 ms for NV command 0x26.
    port_->Expect(c.request, Bytes(c.request.begin(), c.request.end() - 1), 3);
    const uint64_t start = clock_.NowMs();
    EXPECT_EQ(packet_->Transact(1, 1000), 0);
    EXPECT_EQ(packet_->LastError(), kTextNoEndFlag);
    EXPECT_EQ(clock_.NowMs() - start, 3 + c.settle_ms);
  }
  ExpectScriptFollowed();
}

TEST_F(PacketTest, NvReplyPausingLessThanItsSettleTimeIsReadWhole) {
  Command(PacketMode::kDiag, {0x26, 0x01, 0x00});
  const Bytes frame = {0x26, 0x01, 0x00, 0xF6, 0x0A, 0x7E};
  // The 15 ms gap is under the 20 ms NV settle time, so all six bytes are read as one reply.
  port_->ExpectPieces(frame, {{1, {0x26, 0x01}}, {15, {0x00, 0xF6, 0x0A, 0x7E}}});
  EXPECT_EQ(packet_->Transact(1, 1000), 1);
  EXPECT_EQ(packet_->ReceivedLength(), 6u);  // both pieces
}

TEST_F(PacketTest, TransactTimedLeavesTheElapsedTimeOnSuccess) {
  Command(PacketMode::kStreaming, {0x02});
  // On success TransactTimed puts the elapsed time into LastError, here the 7 ms of the reply's
  // arrival, and keeps the acknowledged value in AckList.
  port_->Expect(kStreamRequest, {0x7E, 0x08, 0x00, 0x10, 0x00, 0x00, 0xC2, 0x10, 0x7E}, 7);
  EXPECT_EQ(packet_->TransactTimed(8000), 1);
  EXPECT_EQ(packet_->LastError(), "time is 7(ms)");  // the reply's arrival ends the wait
  ASSERT_EQ(packet_->AckList().size(), 1u);
  EXPECT_EQ(packet_->AckList()[0], 0x1000u);
}

TEST_F(PacketTest, TransactTimedFailures) {
  Command(PacketMode::kStreaming, {0x02});
  // Silence, a one-byte write and an error reply are tried in turn on the same command, each
  // failing with its own text.
  port_->ExpectSilence(kStreamRequest);
  EXPECT_EQ(packet_->TransactTimed(50), 0);
  EXPECT_EQ(packet_->LastError(), kTextCannotReceive);

  port_->ExpectShortWrite(kStreamRequest, 1);
  EXPECT_EQ(packet_->TransactTimed(50), 0);
  EXPECT_EQ(packet_->LastError(), kTextCannotSend);

  port_->Expect(kStreamRequest, {0x7E, 0x0D, 0x12, 0x00, 0x00, 0x00, 0xD4, 0x49, 0x7E});
  EXPECT_EQ(packet_->TransactTimed(50), 0);
  EXPECT_EQ(packet_->LastError(), "Out of space");
  ExpectScriptFollowed();
}

TEST_F(PacketTest, TransactTimedFailsWhenTheSettledReplyCannotBeRead) {
  // The queue count settles on an acknowledgement, but the read takes nothing: no block may pass
  // for written on bytes that never arrived.
  Command(PacketMode::kStreaming, {0x02});
  // The queue holds a whole acknowledgement, but every read fails, so nothing may reach AckList.
  port_->Expect(kStreamRequest, {0x7E, 0x08, 0x00, 0x10, 0x00, 0x00, 0xC2, 0x10, 0x7E}, 1);
  port_->SetReadsFail(true);
  const std::string trace = TraceOf([&] { EXPECT_EQ(packet_->TransactTimed(8000), 0); });
  EXPECT_EQ(packet_->LastError(), kTextCannotReceive);
  EXPECT_TRUE(packet_->AckList().empty());
  // The trace must start with the fixed text followed by the system's reason for the failed read.
  EXPECT_EQ(trace.rfind(std::string(kTextCannotReceive) + " (read failed: ", 0), 0u) << trace;
}

TEST_F(PacketTest, ShortWriteIsTracedWithTheSystemsReason) {
  Command(PacketMode::kDiag, {0x0C});
  port_->ExpectShortWrite(kDiagRequest, 2);
  const std::string trace = TraceOf([&] { EXPECT_EQ(packet_->Transact(1, 100), 0); });
  EXPECT_EQ(packet_->LastError(), kTextCannotSend);
  // A short write is traced in the same way, with the system's reason for the failed write after
  // the fixed text.
  EXPECT_EQ(trace.rfind(std::string(kTextCannotSend) + " (write failed: ", 0), 0u) << trace;

  // Silence has no system reason: the try fails with its fixed text and nothing is traced.
  port_->ExpectSilence(kDiagRequest);
  EXPECT_EQ(TraceOf([&] { EXPECT_EQ(packet_->Transact(1, 100), 0); }), "");
  EXPECT_EQ(packet_->LastError(), kTextCannotReceive);
}

TEST_F(PacketTest, TransactTimedNeverReadsMoreThanItsBuffer) {
  // 200 acknowledgements in one read: 1800 bytes queued, more than the 1024-byte buffer.
  const Bytes ack = {0x7E, 0x08, 0x00, 0x10, 0x00, 0x00, 0xC2, 0x10, 0x7E};
  // 200 acknowledgements of 9 bytes each make 1800 queued bytes.
  Bytes flood;
  for (int i = 0; i < 200; ++i)
    flood.insert(flood.end(), ack.begin(), ack.end());
  Command(PacketMode::kStreaming, {0x02});
  port_->Expect(kStreamRequest, flood);
  EXPECT_EQ(packet_->TransactTimed(1000), 1);
  // However many acknowledgements are queued, the list holds at most kAckListCapacity of them.
  EXPECT_EQ(packet_->AckList().size(), CPacket::kAckListCapacity);
}

}  // namespace
}  // namespace tandor::testing
