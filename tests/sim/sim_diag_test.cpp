// Normal firmware: DIAG requests written out from their layouts, answered by the sample device.
#include <gtest/gtest.h>

#include "sim_fixture.h"

namespace tandor::sim::testing {
namespace {

// Each test starts from the sample state and opens COM7 in SetUp. A failed open ends the test
// there, before anything is sent.
class SimDiag : public SimFixture {
 protected:
  void SetUp() override {
    StartSample();
    ASSERT_TRUE(OpenCom(7));
  }
  // Builds a fixed 133-byte layout: the code byte, the id as two little-endian bytes, the data
  // zero-padded or truncated to 128 bytes, then a zero two-byte status. For example, id 550 is
  // written as 26 02.
  static Bytes NvRequest(uint8_t code, uint16_t id, const Bytes& data = {}) {
    Bytes request{code};
    PutLe(request, id, 2);
    Bytes item = data;
    item.resize(128, 0);
    PutBytes(request, item);
    PutLe(request, 0, 2);
    return request;
  }
  // The status is read from bytes 131-132 of a full 133-byte reply. Any other length, including
  // the empty body OnlyReply returns after a failure, gives 0xFFFF. No case expects that value, so
  // a wrong-length reply fails the comparison instead of being read out of range.
  static uint16_t NvStatus(const Bytes& reply) {
    return reply.size() == 133 ? *ReadLe(reply, 131, 2) : 0xFFFF;
  }
};

TEST_F(SimDiag, NormalFirmwareShowsItsDiagPort) {
  EXPECT_EQ(PortName(), "TELNOVA Mobile Diag Interface (COM7)");
  // A second port object cannot open COM8, because the device shows its port as COM7.
  EXPECT_FALSE(SimulatedSerialPort(*device_, clock_).Open(8));
}

TEST_F(SimDiag, EsnStatusAndUnknownCommands) {
  // Literal frames: 01 F1 E1 7E and 0C 14 3A 7E.
  EXPECT_EQ(OnlyReply(Send(Bytes{0x01, 0xF1, 0xE1, 0x7E})), (Bytes{0x01, 0xC3, 0xB2, 0xA1, 0x80}));
  // Only the echoed code byte is checked, so the rest of this reply is not pinned by the test.
  EXPECT_EQ(OnlyReply(Send(Bytes{0x0C, 0x14, 0x3A, 0x7E})).at(0), 0x0C);
  const Bytes unknown = Diag(Bytes{0x59, 0x01});
  // The unknown code 0x59 comes back behind 0x13, with its argument byte echoed.
  EXPECT_EQ(unknown, (Bytes{0x13, 0x59, 0x01}));
  EXPECT_EQ(Diag(Bytes{0x4B, 0x77, 0x01, 0x00}).at(0), 0x13);
  // This three-byte request is far shorter than the 133-byte layout NvRequest builds. It is
  // answered with 0x15 and then the whole request.
  EXPECT_EQ(Diag(Bytes{0x26, 0x16, 0x00}),
            (Bytes{0x15, 0x26, 0x16, 0x00}));  // NV request cut short
  // A request with a bad CRC gets no answer at all.
  EXPECT_TRUE(Send(Bytes{0x01, 0xF1, 0xE0, 0x7E}).empty());
}

TEST_F(SimDiag, VersionReplyTakesTheNineFieldLayoutWithStringsFromTheState) {
  const Bytes received = Send(DiagFrame(Bytes{0x39}));
  // The raw received bytes still carry CRC and escaping, so this measures the frame on the wire,
  // not the body.
  EXPECT_GT(received.size(), 290u);  // the frame length that selects nine fields
  const Bytes reply = OnlyReply(received);
  // 1 + 9 * 31 + 13 + 10 = 303 bytes: the code byte, nine 31-byte fields, then 23 more bytes.
  ASSERT_EQ(reply.size(), 1u + 9 * 31 + 13 + 10);
  // Reads field k as a NUL-terminated string starting at byte 1 + 31k. The loop below checks that
  // byte 30 of every field is zero, so no field's text runs into the next.
  const auto field = [&](size_t k) {
    return std::string(reinterpret_cast<const char*>(reply.data()) + 1 + 31 * k);
  };
  EXPECT_EQ(field(8), "TELNOVA_RU_RW45PLUSV1.0.0B05");
  EXPECT_EQ(field(0), "RW45PLUS_V1.0.0B05");
  for (size_t k = 0; k < 9; ++k)
    EXPECT_EQ(reply[1 + 31 * k + 30], 0) << k;
}

TEST_F(SimDiag, NvReadsAnswerWithTheStatusOfEachItem) {
  struct Case {
    uint16_t id;
    uint16_t status;
    bool answers;
  };
  // Items 2870 and 9999 answer with status 5, and item 6540 gets no reply at all.
  const Case cases[] = {
      {.id = 22, .status = 0, .answers = true},    {.id = 550, .status = 0, .answers = true},
      {.id = 2870, .status = 5, .answers = true},  {.id = 9999, .status = 5, .answers = true},
      {.id = 6540, .status = 0, .answers = false},
  };
  for (const Case& c : cases) {
    // SplitReplies is used instead of Diag, since Diag would record a failure for the item that
    // stays silent.
    const auto replies = SplitReplies(Send(DiagFrame(NvRequest(0x26, c.id))));
    if (!c.answers) {
      EXPECT_TRUE(replies.empty()) << c.id;
      continue;
    }
    ASSERT_EQ(replies.size(), 1u) << c.id;
    // Every answer echoes the requested id in bytes 1-2.
    EXPECT_EQ(*ReadLe(replies[0].body, 1, 2), c.id);
    EXPECT_EQ(NvStatus(replies[0].body), c.status) << c.id;
  }
  // IMEI item: length byte 08, then BCD 3A 21 43 65 87 09 21 43.
  const Bytes imei = Diag(NvRequest(0x26, 550));
  // The item data begins at byte 3, right after the code byte and the id.
  EXPECT_EQ((Bytes(imei.begin() + 3, imei.begin() + 12)),
            (Bytes{0x08, 0x3A, 0x21, 0x43, 0x65, 0x87, 0x09, 0x21, 0x43}));
  const Bytes barcode = Diag(NvRequest(0x26, 22));
  // The string read stops at the first zero byte inside the item data.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(barcode.data()) + 3), "TN2612RW45A0012345");
}

TEST_F(SimDiag, NvWritesStoreActivateOrRefuse) {
  const Bytes value{0xDE, 0xAD, 0xBE, 0xEF};
  // Item 2870 read with status 5 in the previous test; after this write it reads with status 0.
  EXPECT_EQ(NvStatus(Diag(NvRequest(0x27, 2870, value))), 0);  // inactive item becomes active
  const Bytes read_back = Diag(NvRequest(0x26, 2870));
  EXPECT_EQ(NvStatus(read_back), 0);
  // Only the first four data bytes are compared; NvRequest zero-padded the rest of the write.
  EXPECT_EQ((Bytes(read_back.begin() + 3, read_back.begin() + 7)), value);
  EXPECT_EQ(NvStatus(Diag(NvRequest(0x27, 550, value))), 7);  // read-only
  // Item 550's second data byte is still 0x3A, the value the read test saw, so the refused write
  // left the item unchanged.
  EXPECT_EQ(device_->Snapshot().nv_items.at(550).data[1], 0x3A);
}

// A local SimFixture subclass is used so the fault option can be passed to StartSample before the
// port opens. TestBody is overridden only so the struct can be instantiated.
TEST(SimDiagFaults, RefusedNvWriteKeepsTheOldValue) {
  struct Refusing : SimFixture {
    void TestBody() override {}
  } fixture;
  SimulationOptions options;
  options.faults.refuse_nv_write = 23;
  fixture.StartSample(options);
  ASSERT_TRUE(fixture.OpenCom(7));
  const Bytes before = fixture.device_->Snapshot().nv_items.at(23).data;
  // Written by hand: code 0x27, id 23 as bytes 23 and 0, data filled with 0x55 up to 133 bytes,
  // and the two status bytes zeroed.
  Bytes request{0x27, 23, 0};
  request.resize(133, 0x55);
  request[131] = request[132] = 0;
  const Bytes reply = fixture.Diag(request);
  // Status 4 comes from the refuse_nv_write fault set above.
  EXPECT_EQ(*ReadLe(reply, 131, 2), 4);
  EXPECT_EQ(fixture.device_->Snapshot().nv_items.at(23).data, before);
}

TEST_F(SimDiag, SwitchToDownloaderReenumeratesAsQdloaderAndKillsTheOldHandle) {
  EXPECT_EQ(OnlyReply(Send(Bytes{0x3A, 0xA1, 0x6E, 0x7E})), Bytes{0x3A});
  // WaitForPort steps the virtual clock in 10 ms pauses, so the measured time is at most 10 ms too
  // coarse.
  const int64_t took = WaitForPort("QDLoader");
  EXPECT_GT(took, 1000);   // off the bus in between, as a USB device is
  EXPECT_LT(took, 20000);  // back before the tool's 20 s wait is over
  std::vector<PortInfo> ports;
  ASSERT_TRUE(SimulatedPortList(*device_).Enumerate(ports));
  ASSERT_EQ(ports.size(), 1u);
  EXPECT_EQ(ports[0].name, "Qualcomm HS-USB QDLoader 9008 (COM8)");
  EXPECT_EQ(ComNumberSuffix(ports[0].name), 8);
  // The handle opened on COM7 before the switch now accepts zero bytes.
  EXPECT_EQ(port_->Write(DiagFrame(Bytes{0x0C})), 0u);
  SimulatedSerialPort loader(*device_, clock_);
  EXPECT_FALSE(loader.Open(7));
  ASSERT_TRUE(loader.Open(8));
  // The boot downloader speaks DMSS: no-op 7E 06 4E 95 7E is acknowledged with 7E 02 6A D3 7E.
  const Bytes nop{0x7E, 0x06, 0x4E, 0x95, 0x7E};
  ASSERT_EQ(loader.Write(nop), nop.size());
  // Advancing the virtual clock gives the device time to answer before Read looks for bytes.
  clock_.Pause(50);
  uint8_t buffer[16];
  const size_t count = loader.Read(buffer);
  EXPECT_EQ(Bytes(buffer, buffer + count), (Bytes{0x7E, 0x02, 0x6A, 0xD3, 0x7E}));
}

TEST_F(SimDiag, DiagResetRebootsIntoNormalFirmware) {
  EXPECT_EQ(OnlyReply(Send(Bytes{0x29, 0x02, 0x00, 0x59, 0x6A, 0x7E})), (Bytes{0x29, 0x02, 0x00}));
  // One virtual second after the reset reply, the device is expected to show no port.
  clock_.Pause(1000);
  std::vector<PortInfo> ports;
  ASSERT_TRUE(SimulatedPortList(*device_).Enumerate(ports));
  EXPECT_TRUE(ports.empty());  // rebooting: no port at all
  // WaitForPort returns -1 after its 60 s limit, so >= 0 means the diag port came back.
  EXPECT_GE(WaitForPort("Diag Interface"), 0);
  EXPECT_TRUE(OpenCom(7));
  EXPECT_EQ(Diag(Bytes{0x0C}).at(0), 0x0C);
}

TEST_F(SimDiag, OfflineAndServiceCodeAndCallManagerQuery) {
  EXPECT_EQ(Diag(Bytes{0x29, 0x01, 0x00}), (Bytes{0x29, 0x01, 0x00}));
  // Six '0' digits are answered with 0x01, while the digits 123456 are answered with 0x00.
  EXPECT_EQ(Diag(Bytes{0x41, '0', '0', '0', '0', '0', '0'}), (Bytes{0x41, 0x01}));
  EXPECT_EQ(Diag(Bytes{0x41, '1', '2', '3', '4', '5', '6'}), (Bytes{0x41, 0x00}));
  EXPECT_EQ(Diag(Bytes{0x4B, 0x04, 0x0E, 0x00}), (Bytes{0x4B, 0x04, 0x0E, 0x00, 0x00, 0x00}));
}

// Each block below builds a fresh Harness, so one fault option never carries into the next case.
TEST(SimDiagFaults, CorruptDropAndSilenceAreKeyedToPhases) {
  struct Harness : SimFixture {
    void TestBody() override {}
  };
  {
    Harness h;
    SimulationOptions options;
    options.faults.corrupt_crc_in = "normal";
    h.StartSample(options);
    ASSERT_TRUE(h.OpenCom(7));
    const auto first = SplitReplies(h.Send(DiagFrame(Bytes{0x0C})));
    ASSERT_EQ(first.size(), 1u);
    // The first reply in the normal phase still arrives, but with a failing CRC.
    EXPECT_FALSE(first[0].crc_ok);
    EXPECT_EQ(h.Diag(Bytes{0x0C}).at(0), 0x0C);  // only the first reply
  }
  {
    Harness h;
    SimulationOptions options;
    options.faults.drop_reply_in = "normal";
    h.StartSample(options);
    ASSERT_TRUE(h.OpenCom(7));
    // The first reply is dropped, and the next identical request is answered.
    EXPECT_TRUE(h.Send(DiagFrame(Bytes{0x0C})).empty());
    EXPECT_EQ(h.Diag(Bytes{0x0C}).at(0), 0x0C);
  }
  {
    Harness h;
    SimulationOptions options;
    // DIAG still answers, but once the device runs as QDLoader on COM8 a flagged 0x06 request gets
    // no bytes back.
    options.faults.silent_from = "boot-downloader";
    h.StartSample(options);
    ASSERT_TRUE(h.OpenCom(7));
    EXPECT_EQ(h.Diag(Bytes{0x3A}), Bytes{0x3A});
    EXPECT_GE(h.WaitForPort("QDLoader"), 0);
    ASSERT_TRUE(h.OpenCom(8));
    EXPECT_TRUE(h.Send(FlaggedFrame(Bytes{0x06})).empty());
  }
}

}  // namespace
}  // namespace tandor::sim::testing
