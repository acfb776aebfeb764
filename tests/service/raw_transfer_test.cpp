// The raw transfers on a scripted programmer: what goes on the wire around the data, and how each
// step's failure ends the image.
#include "service/raw_transfer.h"
#include "link/crc16.h"
#include "scripted_service.h"
#include "service/image_transfer.h"

namespace tandor::testing {
namespace {

// A status frame is five bytes: the code, a status byte, a check byte and two zero bytes.
Bytes Status(uint8_t code, uint8_t status, uint8_t check) {
  return FlagFrame({code, status, check, 0x00, 0x00});
}
// Ready replies carry status 1 and check 0; matched and passed replies carry status 0 and check 1.
const Bytes kChecksumReady = Status(0x29, 0x01, 0x00);
const Bytes kChecksumMatched = Status(0x29, 0x00, 0x01);
const Bytes kChunkReady = Status(0x1E, 0x01, 0x00);
const Bytes kChunkPassed = Status(0x1E, 0x00, 0x01);
const Bytes kCloseRequest = FlagFrame({0x15});
const Bytes kClosed = FlagFrame({0x16});

// The start request of a raw transfer: the image length most significant byte first.
Bytes StartRequest(uint8_t code, uint32_t length) {
  // Before framing the request is ten bytes: the code, 0x01 and three zeros, the four length
  // bytes, and a closing 0x01.
  return FlagFrame({code, 0x01, 0x00, 0x00, 0x00, static_cast<uint8_t>(length >> 24),
                    static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 8),
                    static_cast<uint8_t>(length), 0x01});
}

Bytes Of(std::span<const uint8_t> bytes) {
  return Bytes(bytes.begin(), bytes.end());
}

// Adds the bytes as little-endian 32-bit words, wrapping at 2^32; a trailing partial word counts
// from the low byte. For {1, 2, 3, 4, 5} the sum is 0x04030201 + 5 = 0x04030206.
uint32_t WordSum(std::span<const uint8_t> bytes) {
  uint32_t sum = 0;
  for (size_t at = 0; at < bytes.size(); ++at)
    sum += uint32_t{bytes[at]} << (8 * (at % 4));
  return sum;
}

class RawTransfer : public ScriptedServiceTest {
 protected:
  ImageEntry Image(const std::string& name, const Bytes& content, int32_t method) {
    ImageEntry entry;
    entry.file_path = WriteFile(name, content);
    // The weight is the content's size, so progress spans follow the image length.
    entry.weight = static_cast<int32_t>(content.size());
    entry.dlType = method;
    return entry;
  }
  int Write(const ImageEntry& entry) {
    // A total of at least 1 keeps an empty image from giving a total weight of 0, and progress
    // starts at base 21. WriteImage returns 1 when the image is written and 0 when it fails.
    ImageProgress progress{.total_weight = std::max(entry.weight, 1), .base_percent = 21};
    return WriteImage(service_->Channel(0), entry, progress);
  }
};

// Each block is followed by its word sum, little-endian. The reply to the first block says
// matched, reports the block's end address and is ready again. The last reply reports the full
// length before the close.
TEST_F(RawTransfer, ChecksumBlocksCarryTheirSumAndWaitForTheirLastAddress) {
  const Bytes data = CountingBytes(kChecksumBlockBytes + 3);
  const auto bytes = std::span<const uint8_t>(data);
  port().Expect(StartRequest(0x28, kChecksumBlockBytes + 3), kChecksumReady);
  port().Expect(
      Join({Of(bytes.first(kChecksumBlockBytes)), Le32(WordSum(bytes.first(kChecksumBlockBytes)))}),
      Join({kChecksumMatched, BlockWritten(kChecksumBlockBytes), kChecksumReady}));
  port().Expect(Join({Of(bytes.subspan(kChecksumBlockBytes)),
                      Le32(WordSum(bytes.subspan(kChecksumBlockBytes)))}),
                Join({kChecksumMatched, BlockWritten(kChecksumBlockBytes + 3)}));
  port().Expect(kCloseRequest, kClosed);
  EXPECT_EQ(Write(Image("dsp.mbn", data, transfer_method::kChecksumDl)), 1);
  ExpectScriptFollowed();
  EXPECT_TRUE(std::ranges::is_sorted(sink_.Progress()));
  EXPECT_EQ(sink_.Progress().front(), 21);
}

// The device answers the 100-byte data with matched only and never reports an address, so the
// address wait runs out and the image returns 0.
TEST_F(RawTransfer, DeviceThatStopsReportingAddressesFailsTheImageAfterItsChecksumReply) {
  const Bytes data = CountingBytes(100);
  port().Expect(StartRequest(0x28, 100), kChecksumReady);
  port().Expect({}, kChecksumMatched);
  EXPECT_EQ(Write(Image("dsp.mbn", data, transfer_method::kChecksumDl)), 0);
  EXPECT_TRUE(Hinted("[ID_HINT_THREAD]0: [ID_ERROR_ADRESSRSP]"));
  EXPECT_EQ(clock_.Count(10), 99u);       // a pause after each of the first 99 empty polls
  EXPECT_EQ(port().writes().size(), 2u);  // no close
}

TEST_F(RawTransfer, DeviceThatRepeatsAStaleAddressFailsTheImageAfterAHundredPolls) {
  // The device reports half the block, then keeps repeating that address, far more often than the
  // wait allows: it never falls silent.
  Bytes reply = Join({kChecksumMatched, BlockWritten(50)});
  // The reply ends up holding 1001 reports of address 50 after the matched frame.
  for (int repeat = 0; repeat < 1000; ++repeat) {
    reply = Join({reply, BlockWritten(50)});
  }
  port().Expect(StartRequest(0x28, 100), kChecksumReady);
  port().Expect({}, reply);
  EXPECT_EQ(Write(Image("dsp.mbn", CountingBytes(100), transfer_method::kChecksumDl)), 0);
  EXPECT_TRUE(Hinted("[ID_HINT_THREAD]0: [ID_ERROR_ADRESSRSP]"));
  EXPECT_EQ(clock_.Count(10), 99u);       // paced as the polls of a silent device
  EXPECT_GT(port().QueuedInput(), 0u);    // given up while the repeats still came
  EXPECT_EQ(port().writes().size(), 2u);  // no close
}

// The port takes only 10 of the 104 bytes (100 data and 4 sum). After one 100 pause the other 94
// go in a second write. When that write is short too, the image fails with a send-data hint.
TEST_F(RawTransfer, ShortRawWriteIsCompletedOnceAfterAPause) {
  for (const bool completes : {true, false}) {
    SCOPED_TRACE(completes);
    Rebuild();
    port().Expect(StartRequest(0x28, 100), kChecksumReady);
    port().ExpectShortWrite({}, 10);
    if (completes) {
      port().Expect({}, Join({kChecksumMatched, BlockWritten(100)}));
      port().Expect(kCloseRequest, kClosed);
    } else {
      port().ExpectShortWrite({}, 50);
    }
    EXPECT_EQ(Write(Image("dsp.mbn", CountingBytes(100), transfer_method::kChecksumDl)),
              completes ? 1 : 0);
    EXPECT_EQ(clock_.Count(100), 1u);
    ASSERT_GE(port().writes().size(), 3u);
    EXPECT_EQ(port().writes()[2].size(), 104u - 10u);  // the rest of block and checksum
    EXPECT_EQ(Hinted("[ID_ERROR_HSSENDDATA]"), !completes);
  }
}

TEST_F(RawTransfer, ChecksumReplyWithANonzeroStatusIsNoResponse) {
  // Any nonzero status in the checksum reply counts as no response, even with the check byte at 1.
  for (const uint8_t status : {0x01, 0x02}) {
    SCOPED_TRACE(status);
    Rebuild();
    port().Expect(StartRequest(0x28, 100), kChecksumReady);
    port().Expect({}, Status(0x29, status, 0x01));
    EXPECT_EQ(Write(Image("dsp.mbn", CountingBytes(100), transfer_method::kChecksumDl)), 0);
    EXPECT_TRUE(Hinted("[ID_ERROR_NORESPONSE]"));
  }
}

TEST_F(RawTransfer, NoReadyFrameIsAFailedHandshake) {
  // A start request that gets no ready frame fails at once, and nothing is written after it.
  port().ExpectSilence(StartRequest(0x28, 100));
  EXPECT_EQ(Write(Image("dsp.mbn", CountingBytes(100), transfer_method::kChecksumDl)), 0);
  EXPECT_TRUE(Hinted("[ID_ERROR_HANDSHAKE]"));
  EXPECT_EQ(port().writes().size(), 1u);
}

TEST_F(RawTransfer, ImageNamedPartitionBinIsNotClosed) {
  for (const char* name : {"partition.bin", "other.bin"}) {
    SCOPED_TRACE(name);
    Rebuild();
    // Only the image named partition.bin skips the close request; both images still return 1.
    const bool closed = std::string(name) == "other.bin";
    port().Expect(StartRequest(0x28, 100), kChecksumReady);
    port().Expect({}, Join({kChecksumMatched, BlockWritten(100)}));
    if (closed) port().Expect(kCloseRequest, kClosed);
    EXPECT_EQ(Write(Image(name, CountingBytes(100), transfer_method::kChecksumDl)), 1);
    ExpectScriptFollowed();
  }
}

TEST_F(RawTransfer, FailedCloseIsReported) {
  port().Expect(StartRequest(0x28, 100), kChecksumReady);
  port().Expect({}, Join({kChecksumMatched, BlockWritten(100)}));
  // All data was written, yet an unanswered close fails the image.
  port().ExpectSilence(kCloseRequest);
  EXPECT_EQ(Write(Image("dsp.mbn", CountingBytes(100), transfer_method::kChecksumDl)), 0);
  EXPECT_TRUE(Hinted("HSDLmainFunc ClosePacket Fail"));
}

TEST_F(RawTransfer, HighSpeedChunkGoesInPiecesWithItsCrcAfterTheLast) {
  // The 0x40005 bytes go as two 0x20000-byte pieces with no reply, then a last 5-byte piece
  // followed by the Crc16 of the whole image, low byte first. The single reply carries the three
  // end addresses.
  const Bytes data = CountingBytes(2 * 0x20000 + 5);
  const auto bytes = std::span<const uint8_t>(data);
  const uint16_t crc = Crc16(bytes);
  port().Expect(StartRequest(0x1D, 2 * 0x20000 + 5), kChunkReady);
  port().ExpectSilence(Bytes(bytes.begin(), bytes.begin() + 0x20000));
  port().ExpectSilence(Bytes(bytes.begin() + 0x20000, bytes.begin() + 0x40000));
  port().Expect(
      Join({Of(bytes.subspan(0x40000)),
            Bytes{static_cast<uint8_t>(crc), static_cast<uint8_t>(crc >> 8)}}),
      Join({kChunkPassed, BlockWritten(0x20000), BlockWritten(0x40000), BlockWritten(0x40005)}));
  port().Expect(kCloseRequest, kClosed);
  EXPECT_EQ(Write(Image("system.yaffs2", data, transfer_method::kHighSpeedMdm)), 1);
  ExpectScriptFollowed();
  // The weight is a little more than 70 units (the unit is the total weight / 70, rounded down),
  // so the image spans 71 points. Three tenths of them belong to the sending, one per piece here;
  // the rest to the written addresses, one per 128 KiB boundary reported; the end comes last.
  EXPECT_EQ(sink_.Progress(), (std::vector<int32_t>{22, 23, 24, 25, 26, 21 + 71}));
}

TEST_F(RawTransfer, HighSpeedChunkWithoutTheMatchedFlagIsSentOnceMoreThenFailsTheImage) {
  const Bytes data = CountingBytes(100);
  const uint16_t crc = Crc16(data);
  const Bytes chunk =
      Join({data, Bytes{static_cast<uint8_t>(crc), static_cast<uint8_t>(crc >> 8)}});
  struct Case {
    uint8_t flag;        // of the first result reply
    bool second_passes;  // whether the resent chunk is reported as matched
  };
  // A first reply with flag 0 or 2 makes the chunk go once more. Only a matched second reply
  // writes the image; otherwise CAL3 is hinted and 0 returned.
  const Case cases[] = {
      {.flag = 0x00, .second_passes = true},
      {.flag = 0x00, .second_passes = false},
      {.flag = 0x02, .second_passes = true},
  };
  for (const Case c : cases) {
    SCOPED_TRACE(::testing::Message() << int{c.flag} << " " << c.second_passes);
    Rebuild();
    port().Expect(StartRequest(0x1D, 100), kChunkReady);
    port().Expect(chunk, Join({Status(0x1E, 0x00, c.flag), kChunkReady}));
    if (c.second_passes) {
      port().Expect(chunk, Join({kChunkPassed, BlockWritten(100)}));
      port().Expect(kCloseRequest, kClosed);
    } else {
      port().Expect(chunk, Status(0x1E, 0x00, c.flag));
    }
    EXPECT_EQ(Write(Image("system.yaffs2", data, transfer_method::kHighSpeedMdm)),
              c.second_passes ? 1 : 0);
    ExpectScriptFollowed();
    EXPECT_TRUE(Hinted("[ID_ERROR_CAL2]"));
    EXPECT_TRUE(Hinted("[ID_HINT_DOWNSDPFILE]system.yaffs2..."));
    EXPECT_EQ(Hinted("[ID_ERROR_CAL3]"), !c.second_passes);
    EXPECT_TRUE(std::ranges::is_sorted(sink_.Progress()));
  }
}

TEST_F(RawTransfer, EmptyHighSpeedImageSendsTheStartRequestAndClosesAtOnce) {
  // An empty image's start request needs no ready frame. The close follows straight away, and the
  // image counts as written.
  port().ExpectSilence(StartRequest(0x1D, 0));
  port().Expect(kCloseRequest, kClosed);
  EXPECT_EQ(Write(Image("empty.bin", {}, transfer_method::kHighSpeedMdm)), 1);
  ExpectScriptFollowed();
}

TEST_F(RawTransfer, MissingHighSpeedImageIsReportedAsItStands) {
  ImageEntry entry = Image("x.bin", {}, transfer_method::kHighSpeedMdm);
  // The path is made to name a file that does not exist. The only hint is the open failure, and
  // nothing is sent.
  entry.file_path += ".missing";
  EXPECT_EQ(Write(entry), 0);
  EXPECT_EQ(sink_.Texts(ReportKind::kHint), (std::vector<std::string>{"open file fail!"}));
  EXPECT_TRUE(port().writes().empty());
}

}  // namespace
}  // namespace tandor::testing
