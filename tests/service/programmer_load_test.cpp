// Loading the flash programmer by DMSS and starting it; finding the device again after the
// download-mode switch; a device found in boot or programmer mode that does not answer.
#include <mutex>

#include "scripted_service.h"
#include "service/dmss_programmer.h"
#include "service/programmer_entry.h"

namespace tandor::testing {
namespace {

const Bytes kAck = FlagFrame({0x02});
const Bytes kNak7 = FlagFrame({0x03, 0x00, 0x07});
const Bytes kProgrammerHello = FlagFrame(Join({{0x02}, Bytes(43, 0)}));

// A DMSS write-block request: code, address and length big-endian, data.
Bytes WriteBlockFrame(uint32_t address, std::span<const uint8_t> data) {
  // The length is cut to 16 bits, and both address and length go most significant byte first. The
  // blocks here are at most 1024 bytes.
  const auto length = static_cast<uint16_t>(data.size());
  return FlagFrame(
      Join({{0x0F, static_cast<uint8_t>(address >> 24), static_cast<uint8_t>(address >> 16),
             static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address),
             static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)},
            Bytes(data.begin(), data.end())}));
}

PortRecord OnPort(int com) {
  PortRecord record;
  record.port = com;
  return record;
}

class ProgrammerLoad : public ScriptedServiceTest {
 protected:
  // A programmer file of `size` bytes whose load segment (offset 14, low byte first) is 0x4170.
  Bytes Programmer(size_t size) {
    // Counting bytes fill the file. Bytes 14 and 15 become 0x70, 0x41 only when the file is long
    // enough to hold them.
    Bytes bytes = CountingBytes(size);
    if (size >= 16) {
      bytes[14] = 0x70;
      bytes[15] = 0x41;
    }
    // The file is written under the name the configuration gives as second_programmer, which is
    // the file LoadProgrammerDmss loads.
    service_->config().second_programmer = "narmprg.bin";
    WriteFile("narmprg.bin", bytes);
    return bytes;
  }

  size_t Count(ReportKind kind) const {
    const auto entries = sink_.entries();
    return static_cast<size_t>(std::ranges::count_if(
        entries, [kind](const RecordingSink::Entry& entry) { return entry.kind == kind; }));
  }
};

// Segment 0x4170 gives the start address 0x41700000, 16 bits up. A 1024-byte file is one block,
// while 1025 bytes add a second block at 0x41700400 holding the last byte.
TEST_F(ProgrammerLoad, FileIsWrittenInBlocksOf1024FromItsSegment) {
  for (const size_t size : {1024u, 1025u}) {
    SCOPED_TRACE(size);
    Rebuild();
    const Bytes file = Programmer(size);
    const auto data = std::span<const uint8_t>(file);
    port().Expect(WriteBlockFrame(0x41700000, data.first(1024)), kAck);
    if (size == 1025) port().Expect(WriteBlockFrame(0x41700400, data.subspan(1024)), kAck);
    EXPECT_TRUE(LoadProgrammerDmss(service_->Channel(0)));
    ExpectScriptFollowed();
    EXPECT_EQ(service_->Channel(0).state().dmss_start_segment, 0x4170);
  }
}

TEST_F(ProgrammerLoad, RefusedBlockOrFileTooShortForItsSegmentFails) {
  const Bytes file = Programmer(3000);
  port().Expect(WriteBlockFrame(0x41700000, std::span(file).first(1024)), kNak7);
  EXPECT_FALSE(LoadProgrammerDmss(service_->Channel(0)));
  EXPECT_EQ(port().writes().size(), 1u);  // no block after the refused one

  Rebuild();
  // A 15-byte file does not reach byte 15, so the load fails before any write and logs the file's
  // name and size.
  Programmer(15);
  EXPECT_FALSE(LoadProgrammerDmss(service_->Channel(0)));
  EXPECT_TRUE(port().writes().empty());
  const auto logs = sink_.Texts(ReportKind::kLog);
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_NE(logs[0].find("narmprg.bin: 15 bytes"), std::string::npos) << logs[0];

  Rebuild();
  service_->config().second_programmer = "missing.bin";
  EXPECT_FALSE(LoadProgrammerDmss(service_->Channel(0)));
}

class ProgrammerJump : public ProgrammerLoad {
 protected:
  void SetUp() override {
    // The segment is set as a finished DMSS load would leave it. ITEM_HSUSB 1 is the default,
    // which single tests set back to 0.
    service_->Channel(0).state().dmss_start_segment = 0x4170;
    service_->config().ITEM_HSUSB = 1;
  }
  void ExpectPings() {
    // These are three unanswered exchanges, as the script expects before the go and again before
    // the hello.
    for (int exchange = 0; exchange < 3; ++exchange)
      port().ExpectSilence({});
  }
  size_t GoRequests() const {
    // The go frame is code 0x05 followed by the segment 0x4170 and two zero bytes. It is counted
    // among the writes of the first scripted port.
    const Bytes go = FlagFrame({0x05, 0x41, 0x70, 0x00, 0x00});
    return static_cast<size_t>(std::ranges::count(scripted_.front()->writes(), go));
  }
};

// With ITEM_HSUSB 0 the programmer is reached on the same port: pings, the acked go, pings, the
// hello, then the no-op 0x09 0x11 answered with 0x0A 0x11. There is one 500 pause and no device
// report.
TEST_F(ProgrammerJump, SameLinkProgrammerIsGreetedAfterAShortPauseAndAnswersTheNoOp) {
  service_->config().ITEM_HSUSB = 0;
  ExpectPings();
  port().Expect(FlagFrame({0x05, 0x41, 0x70, 0x00, 0x00}), kAck);
  ExpectPings();
  port().Expect({}, kProgrammerHello);
  port().Expect(FlagFrame({0x09, 0x11}), FlagFrame({0x0A, 0x11}));
  PortRecord record = OnPort(kCom);
  EXPECT_TRUE(JumpToProgrammer(service_->Channel(record.channel), record));
  ExpectScriptFollowed();
  EXPECT_EQ(clock_.Count(500), 1u);
  EXPECT_EQ(Count(ReportKind::kDevice), 0u);
}

// The plain go with code 0x05 is refused, then two extended gos with code 0x90 are refused, yet
// the hello still follows. A 2000 pause is counted twice.
TEST_F(ProgrammerJump, RefusedGoFallsBackToTheExtendedGoTwice) {
  service_->config().ITEM_HSUSB = 0;
  ExpectPings();
  port().Expect(FlagFrame({0x05, 0x41, 0x70, 0x00, 0x00}), kNak7);
  port().Expect(FlagFrame({0x90, 0x41, 0x70, 0x00, 0x00}), kNak7);
  port().Expect(FlagFrame({0x90, 0x41, 0x70, 0x00, 0x00}), kNak7);
  ExpectPings();
  port().Expect({}, kProgrammerHello);
  port().Expect(FlagFrame({0x09, 0x11}), FlagFrame({0x0A, 0x11}));
  PortRecord record = OnPort(kCom);
  EXPECT_TRUE(JumpToProgrammer(service_->Channel(record.channel), record));
  ExpectScriptFollowed();
  EXPECT_EQ(clock_.Count(2000), 2u);
}

// With ITEM_HSUSB 1 and no port listed, the search runs 100 passes, each with a device report and
// at least one 200 pause, before the port error is logged.
TEST_F(ProgrammerJump, PortNeverListedAgainEndsAfterOneHundredPassesWithPortError) {
  ExpectPings();
  port().Expect({}, kAck);  // the go; then the no-op goes unanswered
  PortRecord record = OnPort(kCom);
  EXPECT_FALSE(JumpToProgrammer(service_->Channel(record.channel), record));
  EXPECT_EQ(Count(ReportKind::kDevice), 100u);
  EXPECT_GE(clock_.Count(200), 100u);
  EXPECT_TRUE(sink_.Logged("[ID_ERROR_PORTERR]"));
  // The service lock is free again.
  EXPECT_TRUE(service_->Channel(0).ProgrammerStartLock().try_lock());
  service_->Channel(0).ProgrammerStartLock().unlock();
}

TEST_F(ProgrammerJump, HelloFailingInTheFirstTwoPassesResendsTheGoEachTime) {
  // A listed port lets each pass find the device. Each of the first two silent hellos resends the
  // go, which gives three gos, two 5000 pauses and three device reports.
  ports_.Set({PortInfo{"Qualcomm HS-USB Diagnostics 9008 (COM8)", ""}});
  ExpectPings();
  port().Expect({}, kAck);
  for (int pass = 0; pass < 2; ++pass) {
    ExpectPings();
    port().ExpectSilence({});  // hello
    port().Expect({}, kAck);   // the go once more
  }
  ExpectPings();
  port().Expect({}, kProgrammerHello);
  port().Expect(FlagFrame({0x09, 0x11}), FlagFrame({0x0A, 0x11}));
  PortRecord record = OnPort(kCom);
  EXPECT_TRUE(JumpToProgrammer(service_->Channel(record.channel), record));
  ExpectScriptFollowed();
  EXPECT_EQ(GoRequests(), 3u);
  EXPECT_EQ(clock_.Count(5000), 2u);
  EXPECT_EQ(Count(ReportKind::kDevice), 3u);
}

class DownloadModeSwitch : public ProgrammerLoad {};

TEST_F(DownloadModeSwitch, PortNotFoundAfterTheSwitchGivesUpAfter200Attempts) {
  // Nothing answers and no port is listed.
  service_->config().ITEM_HSUSB = 1;
  // After one 20000 wait the switch makes a single device report. The record keeps port 7 and the
  // port-switch lock is free again.
  PortRecord record = OnPort(7);
  EXPECT_FALSE(EnterDownloadMode(service_->Channel(record.channel), record));
  EXPECT_EQ(clock_.Count(20000), 1u);
  EXPECT_EQ(clock_.Count(200), 100u + 199u);  // the status polls, then the port search
  EXPECT_EQ(Count(ReportKind::kDevice), 1u);
  EXPECT_TRUE(sink_.Logged("[ID_ERROR_USBPORT]"));
  EXPECT_EQ(record.port, 7);
  EXPECT_TRUE(CDownloadService::PortSwitchLock().try_lock());
  CDownloadService::PortSwitchLock().unlock();
}

TEST_F(DownloadModeSwitch, DeviceFoundInBootOrProgrammerModeThatDoesNotAnswerFails) {
  struct Case {
    bool boot_mode;
    bool sahara;
    const char* report;
  };
  for (const Case c :
       {Case{.boot_mode = true, .sahara = false, .report = "[ID_ERROR_REPAIRCMD]"},
        Case{.boot_mode = false, .sahara = false, .report = "[ID_ERROR_REPAIRCMD]"},
        Case{.boot_mode = false, .sahara = true, .report = "Sahara armprg Hello fail"}}) {
    SCOPED_TRACE(c.report);
    Rebuild();
    service_->config().ITEM_DL_armprg_type_Sahara = c.sahara ? 1 : 0;
    // The channel's modes are set so the device is found in boot mode or in programmer mode, per
    // case.
    service_->Channel(0).modes().GrowTo(0);
    service_->Channel(0).SetModes(c.boot_mode, !c.boot_mode);
    PortRecord record = OnPort(kCom);
    EXPECT_FALSE(EnterProgrammer(service_->Channel(record.channel), record));
    // The expected text may come as a log or as a hint.
    EXPECT_TRUE(sink_.Logged(c.report) || Hinted(c.report));
    EXPECT_TRUE(sink_.Progress().empty());  // neither switched nor loaded
  }
}

}  // namespace
}  // namespace tandor::testing
