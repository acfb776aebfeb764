// ReplyReader on its own: how a reply is judged over, what the look-ahead keeps between calls,
// and that every wait ends at its bound on the clock, however the device behaves.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "link/link_texts.h"
#include "link/reply_reader.h"
#include "link/serial.h"
#include "link/stream_frames.h"
#include "platform/testing/scripted_serial_port.h"

namespace tandor::testing {
namespace {

using ReplyEnd = ReplyReader::ReplyEnd;
using ReplyShape = ReplyReader::ReplyShape;

// Bytes due `at_ms` after the start of a test step.
struct Arrival {
  uint32_t at_ms;
  Bytes bytes;
};

// One byte every `every_ms`, `count` times.
std::vector<Arrival> Trickle(size_t count, uint32_t every_ms) {
  std::vector<Arrival> arrivals;
  for (size_t i = 1; i <= count; ++i)
    arrivals.push_back({static_cast<uint32_t>(i * every_ms), {0x01}});
  return arrivals;
}

class ReplyReaderTest : public ::testing::Test {
 protected:
  ReplyReaderTest() { serial_.OpenPort(3); }

  void Schedule(const std::vector<Arrival>& arrivals) {
    for (const Arrival& arrival : arrivals)
      port_->Deliver(arrival.bytes, arrival.at_ms);
  }
  // Milliseconds `action` took on the clock.
  template <typename Action>
  uint64_t TimeOf(Action&& action) {
    const uint64_t start = clock_.NowMs();
    action();
    return clock_.NowMs() - start;
  }
  std::vector<uint32_t> Acks() const {
    return {reader_.AckList().begin(), reader_.AckList().end()};
  }

  VirtualClock clock_;
  ScriptedSerialPort* port_ = nullptr;
  CSerial serial_{MakePort()};
  std::array<uint8_t, ReplyReader::kRecordSize> record_{};
  std::string last_error_;
  ReplyReader reader_{serial_, clock_, record_, last_error_};

 private:
  std::unique_ptr<SerialPort> MakePort() {
    auto port = std::make_unique<ScriptedSerialPort>(clock_);
    port_ = port.get();
    return port;
  }
};

struct ReplyCase {
  const char* name;
  ReplyShape shape;
  std::vector<Arrival> arrivals;
  ReplyEnd end;
  size_t count;
  uint64_t elapsed_ms;
  size_t left_on_port = 0;
};

void PrintTo(const ReplyCase& c, std::ostream* os) {
  *os << c.name;
}

class ReadReplyTest : public ReplyReaderTest, public ::testing::WithParamInterface<ReplyCase> {};

// Every case waits with a 100 ms timeout and a 5 ms settle time.
TEST_P(ReadReplyTest, EndsAsItsBytesArrive) {
  const ReplyCase& c = GetParam();
  Schedule(c.arrivals);
  Bytes sent;
  for (const Arrival& arrival : c.arrivals)
    sent.insert(sent.end(), arrival.bytes.begin(), arrival.bytes.end());

  ReplyReader::ReplyRead reply;
  const uint64_t elapsed =
      TimeOf([&] { reply = reader_.ReadReply(clock_.TickCount(), 100, 5, c.shape); });
  EXPECT_EQ(reply.end, c.end);
  EXPECT_EQ(reply.count, c.count);
  EXPECT_EQ(elapsed, c.elapsed_ms);
  // The buffer holds the first bytes that came, as they came; the rest is still the port's.
  EXPECT_EQ(Bytes(reader_.Response().begin(), reader_.Response().end()),
            Bytes(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(c.count)));
  EXPECT_EQ(port_->QueuedInput(), c.left_on_port);
}

const Bytes kAck = AckFrame(0x1000);
const Bytes kAckHead(kAck.begin(), kAck.begin() + 4);
const Bytes kAckTail(kAck.begin() + 4, kAck.end());

INSTANTIATE_TEST_SUITE_P(
    Replies, ReadReplyTest,
    ::testing::Values(
        // The closing flag ends a framed reply at once, without the settle time.
        ReplyCase{"FramedEndsAtItsFlag",
                  ReplyShape::kFramed,
                  {{1, kAckHead}, {4, kAckTail}},
                  ReplyEnd::kComplete,
                  9,
                  4},
        // A raw reply knows no flags: only the settle time ends it.
        ReplyCase{"RawSettlesAfterItsFlag",
                  ReplyShape::kRaw,
                  {{1, kAckHead}, {4, kAckTail}},
                  ReplyEnd::kSettled,
                  9,
                  4 + 5},
        // A pause longer than the settle time ends a reply without its flag; the rest comes late.
        ReplyCase{"PauseEndsTheReply",
                  ReplyShape::kFramed,
                  {{1, kAckHead}, {10, kAckTail}},
                  ReplyEnd::kSettled,
                  4,
                  1 + 5},
        ReplyCase{"FlagsAloneAreNoContent",
                  ReplyShape::kFramed,
                  {{1, {0x7E, 0x7E}}},
                  ReplyEnd::kSettled,
                  2,
                  1 + 5},
        // Nothing comes: the wait ends with the first millisecond past the timeout.
        ReplyCase{
            "SilenceEndsJustPastTheTimeout", ReplyShape::kFramed, {}, ReplyEnd::kTimedOut, 0, 101},
        // Bytes just before the timeout get only the time that is left, not a settle time.
        ReplyCase{"NoSettlingPastTheTimeout",
                  ReplyShape::kFramed,
                  {{98, kAckHead}},
                  ReplyEnd::kTimedOut,
                  4,
                  101},
        // A device that never stops trickling cannot hold the reader past its timeout.
        ReplyCase{"TrickleIsCutAtTheTimeout", ReplyShape::kFramed, Trickle(50, 4),
                  ReplyEnd::kTimedOut, 25, 101},
        // More than the buffer holds: it takes its fill and leaves the rest on the port.
        ReplyCase{"MoreThanTheBuffer",
                  ReplyShape::kFramed,
                  {{1, Bytes(ReplyReader::kBufferSize + 6, 0x01)}},
                  ReplyEnd::kTooLong,
                  ReplyReader::kBufferSize,
                  1,
                  6}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReplyReaderTest, AReplyThePortCannotDeliverEndsWithoutSpinning) {
  // Counted but unreadable: the reply ends at once, with nothing in the buffer.
  port_->Deliver({0x01, 0x02});
  port_->SetReadsFail(true);
  const auto failed = reader_.ReadReply(clock_.TickCount(), 100, 5, ReplyShape::kFramed);
  EXPECT_EQ(failed.end, ReplyEnd::kReadFailed);
  EXPECT_EQ(failed.count, 0u);

  // A closed port answers every wait at once; the reader lets the time pass all the same.
  serial_.ClosePort();
  ReplyReader::ReplyRead closed;
  EXPECT_EQ(
      TimeOf([&] { closed = reader_.ReadReply(clock_.TickCount(), 100, 5, ReplyShape::kFramed); }),
      101u);
  EXPECT_EQ(closed.end, ReplyEnd::kTimedOut);
}

TEST_F(ReplyReaderTest, TheLookAheadHandsOutSeveralFramesOneByOne) {
  const Bytes a = AckFrame(0x1000), b = AckFrame(0x1400), c = AckFrame(0x1800),
              d = AckFrame(0x1C00);
  // One read brings A, B and the head of C; C's tail and D come 5 ms later.
  port_->Deliver(Join({a, b, Bytes(c.begin(), c.begin() + 4)}));
  port_->Deliver(Join({Bytes(c.begin() + 4, c.end()), d}), 5);

  EXPECT_EQ(TimeOf([&] { EXPECT_EQ(reader_.ReadBufferedFrame(), 1); }), 0u);
  EXPECT_EQ(Acks(), std::vector<uint32_t>{0x1000});
  EXPECT_EQ(reader_.PendingBytes(), b.size() + 4);

  EXPECT_EQ(TimeOf([&] { EXPECT_EQ(reader_.ReadBufferedFrame(), 1); }), 0u);
  EXPECT_EQ(Acks(), std::vector<uint32_t>{0x1400});
  EXPECT_EQ(reader_.PendingBytes(), 4u);

  // C is completed by the next read, which also brings D: D waits in the look-ahead.
  EXPECT_EQ(TimeOf([&] { EXPECT_EQ(reader_.ReadBufferedFrame(), 1); }), 5u);
  EXPECT_EQ(Acks(), std::vector<uint32_t>{0x1800});
  EXPECT_EQ(reader_.PendingBytes(), d.size());

  EXPECT_EQ(TimeOf([&] { EXPECT_EQ(reader_.ReadBufferedFrame(), 1); }), 0u);
  EXPECT_EQ(Acks(), std::vector<uint32_t>{0x1C00});
  EXPECT_EQ(reader_.PendingBytes(), 0u);

  // Nothing more: one read timeout, no acknowledgements, still a success.
  EXPECT_EQ(TimeOf([&] { EXPECT_EQ(reader_.ReadBufferedFrame(), 1); }),
            SerialLinkSettings::kReadTimeoutMs);
  EXPECT_TRUE(Acks().empty());
  EXPECT_EQ(reader_.RepliesRead(), 4u);
}

TEST_F(ReplyReaderTest, AFrameLongerThanTheBufferIsCutAndSparesTheNextReply) {
  Bytes overlong(1100, 0x01);
  overlong.insert(overlong.begin(), 0x7E);
  overlong.push_back(0x7E);
  port_->Deliver(Join({overlong, AckFrame(0x2000)}));

  EXPECT_EQ(reader_.ReadBufferedFrame(), 1);  // an open frame: nothing to process yet
  EXPECT_EQ(reader_.Response().size(), ReplyReader::kBufferSize);
  EXPECT_TRUE(Acks().empty());

  EXPECT_EQ(reader_.ReadBufferedFrame(), 0);  // its tail fails its check
  EXPECT_EQ(last_error_, kTextRawCrc);

  EXPECT_EQ(reader_.ReadBufferedFrame(), 1);
  EXPECT_EQ(Acks(), std::vector<uint32_t>{0x2000});
}

TEST_F(ReplyReaderTest, TheAckListKeepsTheFirstOfOneReadAndIsReplacedByTheNext) {
  Bytes many;
  for (uint32_t i = 0; i < 100; ++i) {
    const Bytes frame = AckFrame(i);
    many.insert(many.end(), frame.begin(), frame.end());
  }
  ASSERT_TRUE(reader_.LoadResponse(many));
  EXPECT_EQ(reader_.UnframeRaw(), 1);
  std::vector<uint32_t> first(ReplyReader::kAckListCapacity);
  for (uint32_t i = 0; i < first.size(); ++i)
    first[i] = i;
  EXPECT_EQ(Acks(), first);
  EXPECT_EQ(reader_.RepliesRead(), 100u);  // dropped from the list, but read

  ASSERT_TRUE(reader_.LoadResponse(AckFrame(0x2000)));
  EXPECT_EQ(reader_.UnframeRaw(), 1);
  EXPECT_EQ(Acks(), std::vector<uint32_t>{0x2000});

  EXPECT_FALSE(reader_.LoadResponse(Bytes(ReplyReader::kBufferSize + 1, 0x7E)));
  EXPECT_EQ(reader_.Response().size(), AckFrame(0x2000).size());
}

TEST_F(ReplyReaderTest, StatusAndErrorRepliesReportIntoTheOwner) {
  // A status reply lands in the owner's record; an error reply is named by the streaming codec,
  // or as an unknown code without one.
  ASSERT_TRUE(reader_.LoadResponse(
      Join({FlagFrame({0x29, 0x01, 0x02, 0x03, 0x04, 0x05}), FlagFrame({0x0D, 18, 0, 0, 0})})));
  EXPECT_EQ(reader_.UnframeRaw(), 0);
  EXPECT_EQ(Bytes(record_.begin(), record_.begin() + 6), (Bytes{0x29, 0x01, 0x02, 0x03, 0x04, 0}));
  EXPECT_EQ(last_error_, UnknownErrorText(18));

  class NamedErrors final : public ProtocolCodec {
   public:
    bool BuildRequest(CPacket&, uint8_t) const override { return false; }
    bool ParseResponse(CPacket&) const override { return false; }
    std::string ErrorText(uint32_t) const override { return "Out of space"; }
  } codec;
  reader_.SetStreamingCodec(&codec);
  EXPECT_EQ(reader_.UnframeRaw(), 0);
  EXPECT_EQ(last_error_, "Out of space");
}

TEST_F(ReplyReaderTest, ClearDropsWhatIsPendingAndKeepsWhatWasFound) {
  port_->Deliver(Join({AckFrame(0x1000), AckFrame(0x1400)}));
  ASSERT_EQ(reader_.ReadBufferedFrame(), 1);
  ASSERT_GT(reader_.PendingBytes(), 0u);
  reader_.Clear();
  EXPECT_EQ(reader_.PendingBytes(), 0u);
  EXPECT_TRUE(reader_.Response().empty());
  EXPECT_EQ(Acks(), std::vector<uint32_t>{0x1000});
  EXPECT_EQ(reader_.ReadBufferedFrame(), 1);  // the dropped frame never comes out
  EXPECT_TRUE(Acks().empty());
}

// A device that keeps sending other replies holds no wait past its bound. (Its replies come at a
// pace that divides the bounds: a pass that finds nothing may finish its poll step past one.)
TEST_F(ReplyReaderTest, ReplyWaitsEndAtTheirBoundWhileTheDeviceChatters) {
  // Every 40 ms an acknowledgement or a ready reply with the wrong status, past both bounds.
  std::vector<Arrival> chatter;
  for (uint32_t i = 1; i * 40 <= ReplyReader::kAckWaitMs + ReplyReader::kReplyCodeMsPerSecond; ++i)
    chatter.push_back({i * 40, i % 2 == 0 ? AckFrame(i) : FlagFrame({0x1E, 0x00, 0, 0, 0})});
  Schedule(chatter);

  EXPECT_EQ(TimeOf([&] { EXPECT_EQ(reader_.WaitForAckFrame(0x1E), 0); }), ReplyReader::kAckWaitMs);
  EXPECT_EQ(last_error_, "No reply 0x1E with status 1 within 8000 ms");
  EXPECT_EQ(record_[0], 0);

  ReplyCodeState state = ReplyCodeState::kFlagged;
  EXPECT_EQ(TimeOf([&] { EXPECT_EQ(reader_.WaitForReplyCode(1, 0x29, state), 0); }),
            ReplyReader::kReplyCodeMsPerSecond);
  EXPECT_EQ(state, ReplyCodeState::kNone);
}

TEST_F(ReplyReaderTest, AnUnframedReplyWaitsItsSettleTimeWithinItsTimeout) {
  // A Sahara packet in two pieces 20 ms apart is one reply; it is over 30 ms after the last.
  port_->Deliver({0x01, 0x00, 0x00, 0x00}, 10);
  port_->Deliver({0x7E, 0x00, 0x00, 0x00}, 30);
  EXPECT_EQ(TimeOf([&] { EXPECT_EQ(reader_.ReadRawWithTimeout(), 1); }),
            30u + ReplyReader::kRawSettleMs);
  EXPECT_EQ(reader_.Response().size(), 8u);

  EXPECT_EQ(TimeOf([&] { EXPECT_EQ(reader_.ReadRawWithTimeout(), 0); }),
            ReplyReader::kRawTimeoutMs + 1);
  EXPECT_EQ(last_error_, kTextCannotReceive);
}

}  // namespace
}  // namespace tandor::testing
