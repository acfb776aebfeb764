// The open multi-image step of an image and the header images that are nothing but its payload.
#include "scripted_service.h"
#include "service/image_transfer.h"

namespace tandor::testing {
namespace {

// This reply counts as a successful open.
const Bytes kOpened = FlagFrame({0x1C, 0x00});

class ImageOpen : public ScriptedServiceTest {
 protected:
  // The weight is the file size. When a name is asked for, the part of the tail after the colon,
  // SBL1, becomes the open payload.
  ImageEntry Entry(const std::string& name, const Bytes& content) {
    ImageEntry entry;
    entry.file_path = WriteFile(name, content);
    entry.weight = static_cast<int32_t>(content.size());
    entry.OpenCode = 0x0E;
    entry.dlType = transfer_method::kHighSpeedQsc;  // anything streamed would fail the image
    entry.tail = "0:SBL1";
    return entry;
  }
  // The total weight of 1000 feeds only the progress; the result is 1 on success and 0 on failure.
  int Write(const ImageEntry& entry) {
    ImageProgress progress{.total_weight = 1000};
    return WriteImage(service_->Channel(0), entry, progress);
  }
};

TEST_F(ImageOpen, HeaderImageIsTheWholePayloadAndNothingIsStreamed) {
  // 5 and 1024 bytes are both within the 1024-byte payload limit. The whole file follows 0x1B and
  // the open code in one frame, and the image ends there with success.
  for (const size_t size : {5u, 1024u}) {
    SCOPED_TRACE(size);
    Rebuild();
    const Bytes content = CountingBytes(size, 0x41);
    ImageEntry entry = Entry("header.bin", content);
    entry.bHdFile = 1;
    port().Expect(FlagFrame(Join({{0x1B, 0x0E}, content})), kOpened);
    EXPECT_EQ(Write(entry), 1);
    ExpectScriptFollowed();
  }
}

TEST_F(ImageOpen, HeaderImageLargerThanThePayloadIsRefusedNamingFileAndSize) {
  // 1025 bytes is one past the limit, so nothing is sent and a single hint names the file and its
  // size.
  ImageEntry entry = Entry("header.bin", CountingBytes(1025));
  entry.bHdFile = 1;
  EXPECT_EQ(Write(entry), 0);
  EXPECT_TRUE(port().writes().empty());
  const auto hints = sink_.Texts(ReportKind::kHint);
  ASSERT_EQ(hints.size(), 1u);
  EXPECT_NE(hints[0].find("header.bin: 1025 bytes, more than the 1024 bytes"), std::string::npos)
      << hints[0];
}

TEST_F(ImageOpen, PayloadIsThePartitionNameWithItsZeroOrNothing) {
  ImageEntry named = Entry("sbl1.mbn", CountingBytes(10));
  named.bOpenMutilWithName = 1;
  // With the name flag set, the payload is the partition name followed by a zero byte.
  port().Expect(FlagFrame({0x1B, 0x0E, 'S', 'B', 'L', '1', 0x00}), kOpened);
  EXPECT_TRUE(OpenImageOnDevice(service_->Channel(0), named));

  ImageEntry plain = Entry("sbl1.mbn", CountingBytes(10));
  port().Expect(FlagFrame({0x1B, 0x0E}), kOpened);
  EXPECT_TRUE(OpenImageOnDevice(service_->Channel(0), plain));

  // An open code of 0 sends nothing and still succeeds.
  plain.OpenCode = 0;
  EXPECT_TRUE(OpenImageOnDevice(service_->Channel(0), plain));
  ExpectScriptFollowed();
  EXPECT_TRUE(sink_.Texts(ReportKind::kHint).empty());
}

TEST_F(ImageOpen, RefusedOpenIsReportedAndEndsTheImage) {
  const ImageEntry entry = Entry("sbl1.mbn", CountingBytes(10));
  const Bytes refused = FlagFrame({0x0D, 0x0F, 0x00, 0x00, 0x00});
  // The same open request is scripted three times, so a refused open is sent three times before
  // the image fails with a single hint.
  for (int attempt = 0; attempt < 3; ++attempt)
    port().Expect(FlagFrame({0x1B, 0x0E}), refused);
  EXPECT_EQ(Write(entry), 0);
  ExpectScriptFollowed();
  EXPECT_EQ(sink_.Texts(ReportKind::kHint), (std::vector<std::string>{"[ID_ERROR_OPENMULTI]"}));
}

}  // namespace
}  // namespace tandor::testing
