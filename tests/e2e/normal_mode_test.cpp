// The command set against the device in its normal firmware: identification, NV items, EFS item
// files, the Wi-Fi MAC, and a corrupted reply that Transact's retry absorbs.
#include "device/efs2_commands.h"
#include "device/nv_items.h"
#include "device/wifi_mac.h"
#include "e2e_fixture.h"

namespace tandor::testing {
namespace {

using NormalMode = E2eTest;

TEST_F(NormalMode, AnswersPingVersionsEsnAndImei) {
  // Each helper returns 1 on success and leaves text in LastError otherwise, which the streamed
  // message shows on failure; ESN and IMEI use ASSERT because the value checks after them mean
  // nothing if the read failed.
  EXPECT_EQ(DiagStatusPing(*packet_), 1) << packet_->LastError();
  EXPECT_EQ(NinthVersionNow(), "TELNOVA_RU_RW45PLUSV1.0.0B05");
  uint32_t esn = 0;
  ASSERT_EQ(ReadEsn(*packet_, esn), 1) << packet_->LastError();
  EXPECT_EQ(esn, SampleState().esn);
  // The array is value-initialised with one element more than kImeiDigits, leaving room for the
  // terminating zero that EXPECT_STREQ reads up to.
  std::array<char, kImeiDigits + 1> imei{};
  ASSERT_EQ(ReadImei(*packet_, imei), 1) << packet_->LastError();
  EXPECT_STREQ(imei.data(), "312345678901234");
}

TEST_F(NormalMode, NvItemWrittenIsReadBackAndKeptByTheDevice) {
  std::array<uint8_t, diag::kNvDataSize> data{};
  // Status starts at 0xFFFF rather than 0, so the check for 0 below shows that the reply set it.
  uint16_t status = 0xFFFF;
  ASSERT_EQ(ReadNvItem(*packet_, 1011, data, status), 1) << packet_->LastError();
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(std::ranges::equal(data, SampleState().nv_items.at(1011).data));

  std::array<uint8_t, diag::kNvDataSize> written{};
  for (size_t i = 0; i < written.size(); ++i)
    written[i] = static_cast<uint8_t>(0x7E ^ i);  // flags and escapes inside the body
  ASSERT_EQ(WriteNvItem(*packet_, 1011, written, status), 1) << packet_->LastError();
  ASSERT_EQ(ReadNvItem(*packet_, 1011, data, status), 1) << packet_->LastError();
  EXPECT_EQ(data, written);
  // Comparing with the device's own Snapshot, not only with the read-back, shows the value was
  // stored on the device rather than merely returned.
  EXPECT_TRUE(std::ranges::equal(device_->Snapshot().nv_items.at(1011).data, written));
}

TEST_F(NormalMode, NvStatusesOfInactiveAndReadOnlyItemsReachTheCaller) {
  std::array<uint8_t, diag::kNvDataSize> data{};
  // Filling with 0xAA lets the all-zero check below show that the failed read cleared the caller's
  // buffer.
  data.fill(0xAA);
  uint16_t status = 0;
  EXPECT_EQ(ReadNvItem(*packet_, 1097, data, status), 0);
  EXPECT_EQ(status, 5);
  EXPECT_EQ(packet_->LastError(), "cannot read #1097 NV Item, since Variable was not active");
  EXPECT_TRUE(std::ranges::all_of(data, [](uint8_t b) { return b == 0; }));

  // The write reuses the zeroed buffer; for item 550 it returns 0, status 7 reaches the caller,
  // and LastError carries the item's number.
  EXPECT_EQ(WriteNvItem(*packet_, 550, data, status), 0);
  EXPECT_EQ(status, 7);
  EXPECT_EQ(packet_->LastError(),
            "Cannot Write #550 NVItem, Since Parameter is write-protected and thus read only");
}

TEST_F(NormalMode, EfsItemFileIsStattedAndReadWhole) {
  const std::string path = "nv/item_files/rfnv/00020207";
  const sim::EfsFile expected = SampleState().efs_files.at(path);
  int32_t error = -1, mode = 0, size = 0;
  ASSERT_EQ(EfsStat(*packet_, path, error, mode, size), 1) << packet_->LastError();
  // The bits under 0xF000 hold the file type; 0xE000 there marks an item file.
  EXPECT_EQ(mode & 0xF000, 0xE000);  // item file
  EXPECT_EQ(size, static_cast<int32_t>(expected.data.size()));

  std::array<uint8_t, 4096> buffer{};
  uint32_t length = 0;
  // The buffer's 4096 bytes are passed as the largest size accepted; only the first `length` bytes
  // are compared.
  ASSERT_EQ(EfsGetItem(*packet_, path, buffer.size(), 1, buffer, length), 1)
      << packet_->LastError();
  EXPECT_TRUE(std::ranges::equal(std::span(buffer).first(length), expected.data));

  EXPECT_EQ(EfsStat(*packet_, "nv/item_files/rfnv/00029999", error, mode, size), 0);
  // A stat of a path that is not on the device returns 0 and leaves kErrnoNoSuchFile in `error`.
  EXPECT_EQ(error, efs2::kErrnoNoSuchFile);
}

TEST_F(NormalMode, RegularEfsFileIsReadInPiecesOf512) {
  const std::string path = "nv/item_files/rfnv/00020210";
  const sim::EfsFile expected = SampleState().efs_files.at(path);
  ASSERT_EQ(expected.data.size(), 1025u);  // two full pieces and one byte
  int32_t descriptor = -1, size = 0;
  ASSERT_EQ(EfsOpen(*packet_, path, true, 0, descriptor), 1) << packet_->LastError();
  ASSERT_EQ(descriptor, 0);
  ASSERT_EQ(EfsFstat(*packet_, descriptor, size), 1) << packet_->LastError();
  std::vector<uint8_t> content;
  // Worked numbers: with size 1025 the reads start at offsets 0, 512 and 1024 and get 512, 512 and
  // 1 bytes; ASSERT_GT stops the loop if a read returns nothing, which would otherwise never end.
  while (content.size() < static_cast<size_t>(size)) {
    std::array<uint8_t, 512> piece{};
    uint32_t got = 0;
    ASSERT_EQ(EfsRead(*packet_, descriptor, piece.size(), static_cast<uint32_t>(content.size()),
                      piece, got),
              1)
        << packet_->LastError();
    ASSERT_GT(got, 0u);
    content.insert(content.end(), piece.begin(), piece.begin() + got);
  }
  EXPECT_EQ(EfsClose(*packet_), 1) << packet_->LastError();
  EXPECT_EQ(content, expected.data);
}

TEST_F(NormalMode, WifiMacIsReadByTheConfiguredMethod) {
  std::array<char, kMacTextSize> text{};
  ASSERT_EQ(ReadWifiMac(*packet_, mac_kind::kSubsysC8, text), 1) << packet_->LastError();
  EXPECT_STREQ(text.data(), "0016A1B2C3D4");
}

TEST_F(NormalMode, CorruptedReplyIsRetriedByTransact) {
  SimulationOptions options;
  options.faults.corrupt_crc_in = "normal";
  // Start rebuilds the device so that the CRC fault in the normal firmware applies from the first
  // exchange.
  Start(SampleState(), options);
  std::vector<std::string> events;
  device_->SetEventSink([&](const std::string& event) { events.push_back(event); });

  std::array<uint8_t, diag::kNvDataSize> data{};
  uint16_t status = 0xFFFF;
  // The read still returns 1 with the right data, because Transact repeats the request after the
  // bad frame.
  ASSERT_EQ(ReadNvItem(*packet_, 1011, data, status), 1) << packet_->LastError();
  EXPECT_TRUE(std::ranges::equal(data, SampleState().nv_items.at(1011).data));
  // The first try saw the corrupted frame.
  EXPECT_EQ(packet_->LastError(), kTextWrongCrc);
  // Exactly one fault event shows that the corruption hit a single reply and the retry got a clean
  // one.
  EXPECT_EQ(std::ranges::count(events, "fault: reply CRC corrupted in normal"), 1);
}

}  // namespace
}  // namespace tandor::testing
