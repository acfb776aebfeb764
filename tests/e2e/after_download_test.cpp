// The steps after the images on the simulated device: the reset out of the programmer and the
// wait for the diagnostic port, and the closing steps of an upgrade.
#include "service/after_download.h"
#include "backup_restore_fixture.h"
#include "device/streaming_commands.h"

namespace tandor::testing {
namespace {

class AfterDownloadTest : public BackupRestoreTest {
 protected:
  // The device running the flash programmer on its download port, opened as the download left it.
  PortRecord InProgrammer(DeviceState state = SampleState()) {
    state.mode = sim::DeviceMode::kProgrammer;
    Restart(state);
    PortRecord record = Request(OperationMode::kDownload);
    record.port = state.ports.download_com;
    EXPECT_TRUE(InitPort(service_->Channel(0), record.port));
    std::array<uint8_t, CPacket::kHelloAreaSize> identifier{};
    size_t length = 0;
    EXPECT_EQ(StreamingHello(service_->Channel(0).packet(), identifier, length), 1);
    return record;
  }
};

TEST_F(AfterDownloadTest, ResetOutOfTheProgrammerFindsTheDiagnosticPortAgain) {
  const sim::DeviceTiming timing = SampleState().timing;
  for (const bool design : {true, false}) {
    SCOPED_TRACE(design ? "design waits" : "adaptive waits");
    PortRecord record = InProgrammer();
    service_->config().ITEM_DESIGN_WAITS = design ? 1 : 0;
    sink_.Clear();
    const uint64_t start = clock_.NowMs();
    EXPECT_TRUE(ResetMobileSDP(service_->Channel(record.channel), record));
    EXPECT_EQ(record.port, kDiagCom);
    EXPECT_EQ(sink_.Texts(ReportKind::kLog),
              std::vector<std::string>{"ResetMobileSDP 0 InitPort:Com7 success"});
    const uint64_t waited = clock_.NowMs() - start;
    if (design) {
      EXPECT_GE(waited, 26000u);  // the boot wait and the settle pause
    } else {
      // The device's time off the bus, a poll step and the port's settle time.
      EXPECT_GE(waited, timing.reset_leave_ms + timing.reset_return_ms);
      EXPECT_LE(waited, timing.reset_leave_ms + timing.reset_return_ms + 500u);
    }
    EXPECT_EQ(device_->Snapshot().mode, sim::DeviceMode::kNormal);
  }
}

TEST_F(AfterDownloadTest, DeviceThatNeverComesBackFailsAfterAboutSeventyFiveSeconds) {
  DeviceState state = SampleState();
  state.timing.reset_return_ms = 24 * 60 * 60 * 1000;
  PortRecord record = InProgrammer(state);
  const uint64_t start = clock_.NowMs();
  EXPECT_FALSE(ResetMobileSDP(service_->Channel(record.channel), record));
  const uint64_t waited = clock_.NowMs() - start;
  EXPECT_GE(waited, 25000u + 101 * 500);
  EXPECT_LT(waited, 25000u + 102 * 500 + 5000);
  EXPECT_EQ(record.port, state.ports.download_com);
  EXPECT_TRUE(sink_.Texts(ReportKind::kLog).empty());
}

TEST_F(AfterDownloadTest, ClosingStepsSetTheModeRunAutorunAndResetTheDevice) {
  ASSERT_NO_FATAL_FAILURE(Probe());
  std::vector<std::string> events;
  device_->SetEventSink([&](const std::string& event) { events.push_back(event); });
  EXPECT_TRUE(AfterDownload(service_->Channel(0)));
  EXPECT_EQ(sink_.Texts(ReportKind::kLog),
            (std::vector<std::string>{"Enter AfterDownload:FuncEnableDLMode Function",
                                      "AfterDownload: 1 FuncEnableDLMode:success",
                                      "Enter AfterDownload:ResetMobileDMP Function",
                                      "AfterDownload: 1 ResetMobileDMP:success"}));
  const auto seen = [&](const std::string& event) {
    return std::find(events.begin(), events.end(), event) != events.end();
  };
  EXPECT_TRUE(seen("download mode setting 0"));
  EXPECT_TRUE(seen("autorun"));
  EXPECT_FALSE(device_->CurrentPort());  // off the bus, rebooting
  EXPECT_TRUE(seen("mode rebooting"));
}

}  // namespace
}  // namespace tandor::testing
