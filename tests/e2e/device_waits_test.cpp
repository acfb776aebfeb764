// The waits for the device against the simulated device: the adaptive waits end at the device's
// event (its port gone, its new port listed, the loader or programmer answering) and still give a
// device that needs longer the design's whole time; the design's fixed waits keep the upgrade's
// time to the millisecond.
#include <algorithm>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "app_fixture.h"
#include "device/streaming_commands.h"
#include "service/after_download.h"
#include "service/channel_probe.h"
#include "service/programmer_entry.h"
#include "service_fixture.h"

namespace tandor::testing {
namespace {

// The whole upgrade ("Update" on the sample device, from the watcher's first look to the result)
// on the virtual clock, with the fixed waits of the design, as it took before the adaptive waits.
constexpr uint64_t kDesignUpgradeMs = 57347;

// What an adaptive wait may add after its event: a poll step, the settle time of a new port, the
// exchanges that tell the event (replies of 1 ms).
constexpr uint64_t kPollStepMs = 100;
constexpr uint64_t kPortSettleMs = 300;
constexpr uint64_t kExchangesMs = 100;

using DeviceWaitsApp = AppTest;

TEST_F(DeviceWaitsApp, DesignWaitsKeepTheUpgradeTimeAndAdaptiveWaitsShortenIt) {
  std::map<bool, uint64_t> used_ms;
  for (const bool design : {true, false}) {
    SCOPED_TRACE(design ? "design waits" : "adaptive waits");
    NewWorkFolder();
    StartDevice(SampleState());
    design_waits_ = design;
    ToolRun& run = NewRun();
    ASSERT_EQ(run.WatchAndUpdate(&used_ms[design]), RESULT_SUCCESS)
        << ::testing::PrintToString(run.reports().Texts(ReportKind::kLog));
    const auto verdict = Verdict();
    EXPECT_TRUE(sim::VerdictPassed(verdict)) << sim::VerdictText(verdict);
  }
  EXPECT_EQ(used_ms[true], kDesignUpgradeMs);
  // The switch's 20 s, the 2 s before the jump, the reset's 25 s and 1 s, the closing reset's 5 s
  // against the device's own 4.3 s, 1.7 s, 12.3 s and 0.3 s.
  EXPECT_LT(used_ms[false] + 30000, used_ms[true]);
  std::printf("upgrade on the virtual clock: design waits %llu ms, adaptive waits %llu ms\n",
              static_cast<unsigned long long>(used_ms[true]),
              static_cast<unsigned long long>(used_ms[false]));
}

// The service on the sample device, with the device's events timed on the clock.
class DeviceWaits : public ServiceTest {
 protected:
  static constexpr int kDownloadCom = 8;

  void Start(DeviceState state, bool design) {
    state_mode_ = state.mode;
    StartDevice(std::move(state));
    service_->config().ITEM_DESIGN_WAITS = design ? 1 : 0;
    device_->SetEventSink([this](const std::string& event) { events_[event] = clock_.NowMs(); });
    ASSERT_TRUE(service_->CheckPackageFiles(0));
    std::string summary;
    const int com = state_mode_ == sim::DeviceMode::kNormal ? kDiagCom : kDownloadCom;
    ASSERT_TRUE(ProbeChannel(service_->Channel(0), com, summary));
  }

  // When the device took a command that sends it off the bus (the phase it entered then).
  uint64_t PhaseAt(const std::string& phase) {
    const auto found = events_.find("phase " + phase);
    EXPECT_NE(found, events_.end()) << phase;
    return found == events_.end() ? 0 : found->second;
  }

  std::map<std::string, uint64_t> events_;
  sim::DeviceMode state_mode_ = sim::DeviceMode::kNormal;
};

TEST_F(DeviceWaits, EachAdaptiveWaitEndsAtItsEvent) {
  const DeviceState state = SampleState();
  const sim::DeviceTiming& timing = state.timing;
  ASSERT_NO_FATAL_FAILURE(Start(state, false));
  PortRecord record = Request(OperationMode::kDownload);

  ASSERT_TRUE(EnterDownloadMode(service_->Channel(0), record));
  // Listed after the switch's time off the bus, used one poll and the settle time later.
  const uint64_t loader_listed =
      PhaseAt("switch-to-downloader") + timing.switch_leave_ms + timing.switch_return_ms;
  EXPECT_EQ(record.port, state.ports.download_com);
  EXPECT_LE(clock_.NowMs(), loader_listed + kPollStepMs + kPortSettleMs + kExchangesMs);

  // The whole entry again from the firmware: the load, the jump and the programmer's port.
  ASSERT_NO_FATAL_FAILURE(Start(state, false));
  record = Request(OperationMode::kDownload);
  ASSERT_TRUE(EnterProgrammer(service_->Channel(0), record));
  const uint64_t programmer_listed = PhaseAt("go") + timing.go_leave_ms + timing.go_return_ms;
  EXPECT_LE(clock_.NowMs(), programmer_listed + kPollStepMs + kExchangesMs);
  EXPECT_GE(clock_.NowMs(), programmer_listed);

  ASSERT_TRUE(ResetMobileSDP(service_->Channel(0), record));
  const uint64_t firmware_listed =
      PhaseAt("reset") + timing.reset_leave_ms + timing.reset_return_ms;
  EXPECT_EQ(record.port, kDiagCom);
  EXPECT_GE(clock_.NowMs(), firmware_listed);
  EXPECT_LE(clock_.NowMs(), firmware_listed + kPollStepMs + kPortSettleMs + kExchangesMs);

  // The closing reset ends when the device has left the bus.
  const uint64_t before_reset = clock_.NowMs();
  ASSERT_TRUE(ResetMobileDMP(service_->Channel(0)));
  EXPECT_GE(clock_.NowMs(), before_reset + timing.reset_leave_ms);
  EXPECT_LE(clock_.NowMs(), before_reset + timing.reset_leave_ms + kPollStepMs + kExchangesMs);
}

// A programmer that starts on the link already open (Sahara's, or DMSS's without re-enumeration)
// drops what it is sent while it starts: it is asked with short hellos until it answers, where the
// design pauses 5 s (Sahara) or 500 ms (DMSS) first.
TEST_F(DeviceWaits, AProgrammerStartingOnTheSameLinkIsGreetedOnceItAnswers) {
  constexpr uint64_t kShortHelloMs = 200;
  struct Case {
    const char* name;
    bool sahara;
    bool design;
    uint64_t design_pause_ms;
  };
  const Case cases[] = {
      {"Sahara", true, false, 0},
      {"Sahara, design waits", true, true, 5000},
      {"DMSS on the same link", false, false, 0},
      {"DMSS on the same link, design waits", false, true, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceState state = SampleState();
    if (c.sahara) {
      state.boot_protocol = sim::BootProtocol::kSahara;
    } else {
      // Found in the boot downloader, whose programmer keeps the link.
      state.mode = sim::DeviceMode::kBootDownloader;
      state.programmer_reenumerates = false;
    }
    ASSERT_NO_FATAL_FAILURE(Start(state, c.design));
    service_->config().ITEM_DL_armprg_type_Sahara = c.sahara ? 1 : 0;
    service_->config().ITEM_HSUSB = c.sahara ? 1 : 0;
    // The loader of the sample state's mode asks for the image of a pending transfer.
    service_->Channel(0).SetSaharaImagePending(c.sahara && state.sahara_mode == 0);
    PortRecord record = Request(OperationMode::kDownload);
    if (!c.sahara) record.port = kDownloadCom;
    ASSERT_TRUE(EnterProgrammer(service_->Channel(0), record))
        << ::testing::PrintToString(sink_.Texts(ReportKind::kLog));
    const uint64_t started = PhaseAt("go") + state.timing.programmer_start_ms;
    if (c.design) {
      EXPECT_GE(clock_.NowMs(), PhaseAt("go") + c.design_pause_ms);
    } else {
      EXPECT_GE(clock_.NowMs(), started);
      EXPECT_LE(clock_.NowMs(), started + kShortHelloMs + kPollStepMs + kExchangesMs);
    }
  }
}

// A device slower than the design's first wait is still found; one that never comes back is
// given up at the end of the design's whole time, with either waits.
TEST_F(DeviceWaits, ASlowOrLostDeviceGetsTheDesignsWholeTime) {
  constexpr uint32_t kNever = 24 * 60 * 60 * 1000;
  // The design: 20 s, then 199 steps of 200 ms; 25 s, then 101 steps of 500 ms.
  constexpr uint64_t kSwitchBoundMs = 20000 + 199 * 200;
  constexpr uint64_t kResetBoundMs = 25000 + 101 * 500;
  struct Case {
    const char* name;
    uint32_t switch_return_ms;
    uint32_t reset_return_ms;
    bool found;
  };
  const Case cases[] = {
      {"slower than the first wait", 35000, 60000, true},
      {"at the end of the bound", kSwitchBoundMs - 1000, kResetBoundMs - 1000, true},
      {"never back", kNever, kNever, false},
  };
  for (const Case& c : cases) {
    std::map<bool, uint64_t> switch_ms;
    std::map<bool, uint64_t> reset_ms;
    for (const bool design : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (design ? ", design waits" : ", adaptive waits"));
      DeviceState state = SampleState();
      state.timing.switch_return_ms = c.switch_return_ms;
      ASSERT_NO_FATAL_FAILURE(Start(state, design));
      PortRecord record = Request(OperationMode::kDownload);
      const uint64_t start = clock_.NowMs();
      EXPECT_EQ(EnterDownloadMode(service_->Channel(0), record), c.found);
      switch_ms[design] = clock_.NowMs() - start;
      if (!c.found) {
        EXPECT_GE(switch_ms[design], kSwitchBoundMs);
      }

      state = SampleState();
      state.mode = sim::DeviceMode::kProgrammer;
      state.timing.reset_return_ms = c.reset_return_ms;
      ASSERT_NO_FATAL_FAILURE(StartDevice(state));
      service_->config().ITEM_DESIGN_WAITS = design ? 1 : 0;
      record.port = state.ports.download_com;
      ASSERT_TRUE(InitPort(service_->Channel(0), record.port));
      std::array<uint8_t, CPacket::kHelloAreaSize> identifier{};
      size_t length = 0;
      ASSERT_EQ(StreamingHello(service_->Channel(0).packet(), identifier, length), 1);
      const uint64_t reset_start = clock_.NowMs();
      EXPECT_EQ(ResetMobileSDP(service_->Channel(0), record), c.found);
      reset_ms[design] = clock_.NowMs() - reset_start;
      if (!c.found) {
        EXPECT_GE(reset_ms[design], kResetBoundMs);
      }
    }
    SCOPED_TRACE(c.name);
    // The adaptive waits never take longer than the design's.
    EXPECT_LE(switch_ms[false], switch_ms[true]);
    EXPECT_LE(reset_ms[false], reset_ms[true]);
  }
}

// Another device of the process holds the switch for longer than seven devices' whole searches
// would: this one waits for its turn on the clock, gives up at the bound and is never switched.
TEST_F(DeviceWaits, ADeviceWaitsItsTurnToSwitchWithinABound) {
  constexpr uint64_t kTurnBoundMs = 7 * (20000 + 200 * 200 + 1000);
  ASSERT_NO_FATAL_FAILURE(Start(SampleState(), false));
  std::promise<void> held;
  std::promise<void> done;
  std::thread other([&] {
    std::lock_guard switching(CDownloadService::PortSwitchLock());
    held.set_value();
    done.get_future().wait();
  });
  held.get_future().wait();
  PortRecord record = Request(OperationMode::kDownload);
  const uint64_t start = clock_.NowMs();
  const bool switched = EnterDownloadMode(service_->Channel(0), record);
  done.set_value();
  other.join();
  EXPECT_FALSE(switched);
  EXPECT_GE(clock_.NowMs() - start, kTurnBoundMs);
  EXPECT_FALSE(events_.contains("phase switch-to-downloader"));
  EXPECT_EQ(device_->Snapshot().mode, sim::DeviceMode::kNormal);
  const std::vector<std::string> logged = sink_.Texts(ReportKind::kLog);
  EXPECT_TRUE(std::ranges::any_of(logged, [](const std::string& text) {
    return text.find("was not switched") != text.npos;
  })) << ::testing::PrintToString(logged);

  // With the switch free, the same device is switched at once.
  ASSERT_NO_FATAL_FAILURE(Start(SampleState(), false));
  record = Request(OperationMode::kDownload);
  EXPECT_TRUE(EnterDownloadMode(service_->Channel(0), record));
}

}  // namespace
}  // namespace tandor::testing
