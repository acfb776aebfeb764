// StreamAsy: the answers matched against the writes in flight, the writes whose answer was skipped
// or lost sent again at the end, and the bounds of its lists and waits.
#include <functional>

#include "platform/byte_order.h"
#include "scripted_service.h"
#include "service/framed_transfer.h"
#include "service/image_transfer.h"
#include "service/stream_ack_window.h"

namespace tandor::testing {
namespace {

constexpr uint32_t kBlock = 1024;

TEST(StreamAckWindow, AnswerToTheNewestWriteMovesTheOlderOnesToMissing) {
  StreamAckWindow window;
  for (uint32_t offset : {0u, 1024u, 2048u, 3072u, 4096u})
    ASSERT_TRUE(window.Sent(offset));
  const uint32_t answer[] = {4096};
  ASSERT_TRUE(window.Match(answer));
  EXPECT_EQ(window.pending(), 0u);
  EXPECT_EQ(std::vector<uint32_t>(window.missing().begin(), window.missing().end()),
            (std::vector<uint32_t>{0, 1024, 2048, 3072}));
}

TEST(StreamAckWindow, AddressesNotPendingAreIgnoredAndAnswersAreTakenInOrder) {
  StreamAckWindow window;
  for (uint32_t offset : {0u, 1024u, 2048u, 3072u})
    ASSERT_TRUE(window.Sent(offset));
  const uint32_t answers[] = {9999, 1024, 1024, 0, 3072};
  ASSERT_TRUE(window.Match(answers));
  // 1024 skipped 0; the second 1024 and the late 0 were no longer pending; 3072 skipped 2048.
  EXPECT_EQ(window.pending(), 0u);
  EXPECT_EQ(std::vector<uint32_t>(window.missing().begin(), window.missing().end()),
            (std::vector<uint32_t>{0, 2048}));
}

TEST(StreamAckWindow, MissingListNeverGrowsPastSixThousand) {
  StreamAckWindow window;
  // 2999 rounds of three writes whose last is answered: 5998 missing.
  for (uint32_t round = 0; round < 2999; ++round) {
    for (uint32_t k = 0; k < 3; ++k)
      ASSERT_TRUE(window.Sent(3 * round + k));
    const uint32_t answer[] = {3 * round + 2};
    ASSERT_TRUE(window.Match(answer));
  }
  ASSERT_EQ(window.missing().size(), 5998u);
  for (uint32_t offset : {10u, 11u, 12u, 13u})
    ASSERT_TRUE(window.Sent(offset));
  const uint32_t skips_three[] = {13};
  EXPECT_FALSE(window.Match(skips_three));  // 6001 would not fit
  EXPECT_EQ(window.missing().size(), 5998u);
  const uint32_t skips_two[] = {12};
  EXPECT_TRUE(window.Match(skips_two));  // exactly 6000 does
  EXPECT_EQ(window.missing().size(), 6000u);
  EXPECT_EQ(window.pending(), 1u);
  EXPECT_FALSE(window.GiveUpPending());
}

class StreamAsy : public ScriptedServiceTest {
 protected:
  ImageEntry Image(size_t blocks) {
    const Bytes bytes = CountingBytes(blocks * kBlock);
    ImageEntry entry;
    entry.file_path = WriteFile("image.bin", bytes);
    entry.weight = static_cast<int32_t>(bytes.size());
    entry.dlType = transfer_method::kStreamAsy;  // OpenCode 0: nothing to open
    return entry;
  }

  // One write per block, answered when `answered` says so; then the missing blocks sent again one
  // by one, each answered, and the close.
  void Script(size_t blocks, const std::function<bool(size_t)>& answered,
              const std::vector<uint32_t>& resent) {
    for (size_t block = 0; block < blocks; ++block) {
      if (answered(block)) {
        port().Expect({}, BlockWritten(static_cast<uint32_t>(block * kBlock)));
      } else {
        port().ExpectSilence({});
      }
    }
    for (uint32_t offset : resent)
      port().Expect({}, BlockWritten(offset));
    port().Expect(FlagFrame({0x15}), FlagFrame({0x16}));
  }

  int Write(const ImageEntry& entry) {
    ImageProgress progress;
    progress.total_weight = entry.weight;
    return WriteImage(service_->Channel(0), entry, progress);
  }

  // The address of the stream write request `write` (the 0x07 frame's address field).
  uint32_t AddressOfWrite(size_t write) {
    const Bytes& frame = port().writes().at(write);
    return LoadLe32(frame, 2);
  }
};

TEST_F(StreamAsy, WritesSkippedByAnAnswerAreSentAgainAtTheEnd) {
  const ImageEntry entry = Image(5);
  Script(5, [](size_t block) { return block == 4; }, {0, 1024, 2048, 3072});
  ASSERT_EQ(Write(entry), 1) << packet().LastError();
  ExpectScriptFollowed();
  // The five writes in flight, then the four whose answer was skipped, in order.
  const Bytes data = CountingBytes(5 * kBlock);
  EXPECT_EQ(port().writes()[0],
            FlagFrame(Join({{0x07}, Le32(0), Bytes(data.begin(), data.begin() + kBlock)})));
  for (size_t write = 5; write < 9; ++write)
    EXPECT_EQ(AddressOfWrite(write), (write - 5) * kBlock);
  // The answers in flight are kept: only the transmit side is purged before a write.
  EXPECT_EQ(port().purges()[1], kPurgeTxAbort | kPurgeTxClear);
}

TEST_F(StreamAsy, UnansweredLastWritesWaitThreeShortPassesThenCountAsMissing) {
  const ImageEntry entry = Image(7);
  Script(7, [](size_t block) { return block < 5; }, {5 * kBlock, 6 * kBlock});
  ASSERT_EQ(Write(entry), 1) << packet().LastError();
  ExpectScriptFollowed();
  EXPECT_EQ(clock_.Count(150), 3u);
  EXPECT_EQ(AddressOfWrite(7), 5 * kBlock);
  EXPECT_EQ(AddressOfWrite(8), 6 * kBlock);
}

TEST_F(StreamAsy, LateAnswersEndTheLastWaitWhenTheyArrive) {
  // The last two answers come 40 ms after their writes: well within the first short wait, which
  // ends with them instead of sleeping its whole 150 ms; nothing is sent again.
  const ImageEntry entry = Image(7);
  for (size_t block = 0; block < 7; ++block)
    port().Expect({}, BlockWritten(static_cast<uint32_t>(block * kBlock)), block < 5 ? 1 : 40);
  port().Expect(FlagFrame({0x15}), FlagFrame({0x16}));
  const uint32_t start = clock_.TickCount();
  ASSERT_EQ(Write(entry), 1) << packet().LastError();
  ExpectScriptFollowed();
  EXPECT_EQ(port().writes().size(), 8u);  // seven blocks and the close
  EXPECT_EQ(clock_.Count(150), 0u);
  EXPECT_LT(ElapsedMs(start, clock_.TickCount()), 150u);
}

TEST_F(StreamAsy, WindowThatNeverDrainsFailsAfterFifteenSeconds) {
  const ImageEntry entry = Image(6);
  for (int write = 0; write < 5; ++write)
    port().ExpectSilence({});
  const uint32_t start = clock_.TickCount();
  EXPECT_EQ(Write(entry), 0);
  EXPECT_GE(ElapsedMs(start, clock_.TickCount()), kStreamAsyDrainLimitMs);
  EXPECT_EQ(port().writes().size(), 5u);  // the sixth block is never sent
  EXPECT_EQ(packet().LastError(), "The Phone did not acknowledge the written blocks within 15 s");
}

TEST_F(StreamAsy, ManyMissingBlocksPauseBeforeTheResendAndMoreThan6000FailTheImage) {
  struct Case {
    size_t blocks;
    size_t missing;  // every fifth write answered; the rest and an unanswered tail are missing
    bool pause;
    bool written;
  };
  const auto every_fifth = [](size_t block) { return block % 5 == 4; };
  for (const Case c : {Case{.blocks = 80, .missing = 64, .pause = false, .written = true},
                       Case{.blocks = 81, .missing = 65, .pause = true, .written = true},
                       Case{.blocks = 7500, .missing = 6000, .pause = false, .written = true},
                       Case{.blocks = 7501, .missing = 6001, .pause = false, .written = false},
                       Case{.blocks = 7505, .missing = 6004, .pause = false, .written = false}}) {
    SCOPED_TRACE(c.blocks);
    Rebuild();
    const ImageEntry entry = Image(c.blocks);
    std::vector<uint32_t> resent;
    for (size_t block = 0; c.written && block < c.blocks; ++block) {
      if (!every_fifth(block)) resent.push_back(static_cast<uint32_t>(block * kBlock));
    }
    Script(c.blocks, every_fifth, resent);
    EXPECT_EQ(Write(entry), c.written ? 1 : 0);
    EXPECT_EQ(clock_.Count(2000), c.pause ? 1u : 0u);
    if (c.written) {
      ExpectScriptFollowed();
      EXPECT_EQ(port().writes().size(), c.blocks + c.missing + 1);
    } else {
      EXPECT_EQ(port().writes().size(), c.blocks);  // nothing sent again, no close
      EXPECT_EQ(packet().LastError(),
                "The Phone did not acknowledge more than 6000 blocks of the image");
    }
  }
}

}  // namespace
}  // namespace tandor::testing
