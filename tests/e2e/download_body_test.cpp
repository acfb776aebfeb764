// The download body on the simulated device: from a device in its normal firmware (or one found in
// the boot downloader or with the programmer running) through the programmer, security mode,
// partition table and every image of the list, by each transfer method.
#include <algorithm>

#include "device/streaming_commands.h"
#include "message_texts.h"
#include "platform/sha256.h"
#include "service/channel_probe.h"
#include "service/download_service.h"
#include "service/image_list.h"
#include "service/image_transfer.h"
#include "service/programmer_entry.h"
#include "service_fixture.h"

namespace tandor::testing {
namespace {

// The sample device's download port, used where a test opens the port itself instead of probing.
constexpr int kDownloadCom = 8;

class DownloadBody : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    // The message texts then name their keys, so hints and logs can be matched against key strings
    // such as "[ID_ERROR_CAL3]".
    UseKeyNamingMessages(service_->messages(), work_.path());
  }

  void Restart(DeviceState state, SimulationOptions options = {}) {
    StartDevice(std::move(state), std::move(options));
    UseKeyNamingMessages(service_->messages(), work_.path());
    // Clearing the sink makes each case of a loop see only its own reports.
    sink_.Clear();
  }

  // The body as the full download runs it: after the package check, which also names the two
  // programmer files.
  bool RunBody(PortRecord record) {
    EXPECT_TRUE(service_->CheckPackageFiles(0));
    // The body runs on the requested record's channel with the main list, without a probe before
    // it.
    return tandor::DownloadBody(service_->Channel(record.channel), record,
                                service_->config().ITEM_DOWNLOAD_FILElIST);
  }
  bool RunBody() { return RunBody(Request(OperationMode::kDownload)); }

  std::vector<ImageEntry>& MainList() { return service_->config().ITEM_DOWNLOAD_FILElIST; }

  void SetMethod(int32_t method) {
    for (ImageEntry& entry : MainList())
      entry.dlType = method;
  }

  // Every image of the main list lies whole in its partition, which was closed.
  void ExpectListWritten() {
    const DeviceState state = device_->Snapshot();
    for (const ImageEntry& entry : MainList()) {
      // The file name after the last backslash; with none, rfind gives npos and npos + 1 wraps to
      // 0, taking the whole path.
      const std::string name = entry.file_path.substr(entry.file_path.rfind('\\') + 1);
      const auto partition = state.partitions.find(entry.PartitionName());
      ASSERT_NE(partition, state.partitions.end()) << name;
      // Compared by SHA-256 so a mismatch prints two short hashes instead of whole images.
      EXPECT_EQ(Sha256Hex(partition->second.data), Sha256Hex(PackageFile(name))) << name;
      EXPECT_TRUE(partition->second.complete) << name;
    }
  }

  bool PhaseSeen(const std::string& phase) {
    const auto log = device_->Snapshot().phase_log;
    return std::ranges::find(log, phase) != log.end();
  }
  bool Opened(const std::string& partition) { return PhaseSeen("open:" + partition); }

  bool Hinted(const std::string& text) const {
    const auto hints = sink_.Texts(ReportKind::kHint);
    return std::ranges::find(hints, text) != hints.end();
  }
};

// 16 switch, 17 load, 18 jump, 19 security mode, 20 partition table, then the images from 21,
// never backwards and never past the reset's 90.
void ExpectBodyProgress(const std::vector<int32_t>& progress, int32_t least_last) {
  // At least six points: the five fixed steps and one image point.
  ASSERT_GE(progress.size(), 6u);
  EXPECT_EQ(std::vector<int32_t>(progress.begin(), progress.begin() + 5),
            (std::vector<int32_t>{16, 17, 18, 19, 20}));
  EXPECT_GE(progress[5], 21);
  EXPECT_TRUE(std::ranges::is_sorted(progress)) << ::testing::PrintToString(progress);
  EXPECT_GE(progress.back(), least_last);
  EXPECT_LE(progress.back(), 90);
}

TEST_F(DownloadBody, NormalModeDeviceGetsEveryShippedImageWithProgressInOrder) {
  ASSERT_TRUE(RunBody()) << ::testing::PrintToString(sink_.Texts(ReportKind::kLog));
  ExpectListWritten();
  EXPECT_EQ(device_->Snapshot().partition_table, PackageFile("partition.mbn"));

  int64_t main_weight = 0;
  for (const ImageEntry& entry : MainList())
    main_weight += entry.weight;
  // The images take 70 points from 21 in proportion to weight; one point is allowed for rounding.
  // If the main list held half of total_weight, the last point must be at least 21 + 35 - 1 = 55.
  const auto least_last =
      static_cast<int32_t>(21 + main_weight * 70 / service_->config().total_weight - 1);
  ExpectBodyProgress(sink_.Progress(), least_last);

  // The device came back on its download port, and the dialog was told.
  const auto entries = sink_.entries();
  EXPECT_TRUE(std::ranges::any_of(entries, [](const RecordingSink::Entry& entry) {
    return entry.kind == ReportKind::kDevice;
  }));
  EXPECT_TRUE(Hinted("[ID_HINT_DOWNSDPFILE]rpm..."));
  EXPECT_TRUE(sink_.Logged("[ID_HINT_DOWNSDPFILE]rpm(4)"));
  EXPECT_TRUE(Hinted("[ID_HINT_DOWNSDPFILE]9615-cdp-image-9615-cdp..."));
}

TEST_F(DownloadBody, EveryTransferMethodWritesTheWholeList) {
  for (const int32_t method : {transfer_method::kNormal, transfer_method::kStreamAsy,
                               transfer_method::kHighSpeedMdm, transfer_method::kChecksumDl}) {
    SCOPED_TRACE(method);
    Restart(SampleState());
    SetMethod(method);
    ASSERT_TRUE(RunBody()) << ::testing::PrintToString(sink_.Texts(ReportKind::kLog))
                           << service_->Channel(0).packet().LastError();
    ExpectListWritten();
    // Only the bound of 80 is checked here for the last point.
    ExpectBodyProgress(sink_.Progress(), 80);
  }
}

TEST_F(DownloadBody, MethodTwoFailsTheFirstImageWithoutATransfer) {
  // Method 2 on the first image: RPM is opened but receives nothing, and the list stops before
  // SBL1.
  MainList()[0].dlType = transfer_method::kHighSpeedQsc;
  EXPECT_FALSE(RunBody());
  EXPECT_EQ(service_->LastErrorCode(), service_error::kImages);
  EXPECT_TRUE(sink_.Logged("[ID_ERROR_DOWNSDPFILE] download is fail rpm..."));
  EXPECT_TRUE(Opened("RPM"));
  EXPECT_TRUE(device_->Snapshot().partitions.at("RPM").data.empty());
  EXPECT_FALSE(Opened("SBL1"));
}

TEST_F(DownloadBody, ChecksumMismatchIsResentOnceAndTheSecondFailsTheRun) {
  struct Case {
    uint32_t mismatches;
    bool written;
  };
  // One mismatch of DSP2's second block is resent and the list completes; two end the run before
  // APPSBL is opened.
  for (const Case c :
       {Case{.mismatches = 1, .written = true}, Case{.mismatches = 2, .written = false}}) {
    SCOPED_TRACE(c.mismatches);
    SimulationOptions options;
    options.faults.checksum_partition = "DSP2";
    options.faults.checksum_block = 1;
    options.faults.checksum_wrong_times = c.mismatches;
    Restart(SampleState(), options);
    EXPECT_EQ(RunBody(), c.written);
    // The first mismatch is hinted in both cases, so only the second is told by CAL3.
    EXPECT_TRUE(Hinted("[ID_ERROR_CAL2]"));
    EXPECT_TRUE(Hinted("[ID_HINT_DOWNSDPFILE]dsp2.mbn..."));
    EXPECT_EQ(Hinted("[ID_ERROR_CAL3]"), !c.written);
    if (c.written) {
      ExpectListWritten();
    } else {
      EXPECT_EQ(service_->LastErrorCode(), service_error::kImages);
      EXPECT_TRUE(sink_.Logged("[ID_ERROR_DOWNSDPFILE] download is fail dsp2..."));
      EXPECT_FALSE(Opened("APPSBL"));
    }
  }
}

TEST_F(DownloadBody, FailureOnTheThirdImageEndsTheListWithCodeTen) {
  SimulationOptions options;
  // The device stops answering from the opening of SBL2, the third image; SBL1 before it stays
  // complete and DSP1 after it is never opened.
  options.faults.silent_from = "open:SBL2";
  Restart(SampleState(), options);
  EXPECT_FALSE(RunBody());
  EXPECT_EQ(service_->LastErrorCode(), service_error::kImages);
  EXPECT_TRUE(Hinted("[ID_ERROR_OPENMULTI]"));
  EXPECT_TRUE(sink_.Logged("[ID_ERROR_DOWNSDPFILE] download is fail sbl2..."));
  EXPECT_FALSE(Opened("DSP1"));
  const DeviceState state = device_->Snapshot();
  EXPECT_TRUE(state.partitions.at("SBL1").complete);
}

TEST_F(DownloadBody, SaharaConfigurationLoadsTheProgrammerUnderTheImageIdOfTheLoadersMode) {
  struct Case {
    uint32_t loader_mode;  // 0: image transfer pending, the loader asks for image 13; 2: for 7
    int32_t pending_flag;  // what the probe would have set
    bool written;
  };
  // The third case's pending flag disagrees with loader mode 2, so the programmer is offered under
  // the wrong image id and its load fails before any jump.
  for (const Case c : {Case{.loader_mode = 0, .pending_flag = 1, .written = true},
                       Case{.loader_mode = 2, .pending_flag = 0, .written = true},
                       Case{.loader_mode = 2, .pending_flag = 1, .written = false}}) {
    SCOPED_TRACE(c.loader_mode);
    DeviceState state = SampleState();
    state.boot_protocol = sim::BootProtocol::kSahara;
    state.sahara_mode = c.loader_mode;
    Restart(std::move(state));
    service_->config().ITEM_DL_armprg_type_Sahara = 1;
    service_->Channel(0).SetSaharaImagePending(c.pending_flag != 0);
    EXPECT_EQ(RunBody(), c.written);
    if (c.written) {
      ExpectListWritten();
      EXPECT_TRUE(Hinted(" Send Hello_Resp"));
      const std::vector<int32_t> progress = sink_.Progress();
      ASSERT_GE(progress.size(), 5u);
      EXPECT_EQ(std::vector<int32_t>(progress.begin(), progress.begin() + 5),
                (std::vector<int32_t>{16, 17, 17, 19, 20}));  // no jump
    } else {
      EXPECT_EQ(service_->LastErrorCode(), service_error::kProgrammerLoad);
      EXPECT_TRUE(sink_.Logged("[ID_ERROR_DOWNLOADARMPRG]"));
      EXPECT_FALSE(PhaseSeen("go"));
    }
  }
}

TEST_F(DownloadBody, ProgrammerOnTheSameLinkAndAfterReEnumerationBothAnswer) {
  for (const int32_t high_speed : {0, 1}) {
    SCOPED_TRACE(high_speed);
    DeviceState state = SampleState();
    state.mode = sim::DeviceMode::kBootDownloader;
    state.programmer_reenumerates = high_speed != 0;
    Restart(std::move(state));
    service_->config().ITEM_HSUSB = high_speed;
    // These stand in for the probe: channel 0 is marked as found in the boot downloader, not the
    // programmer.
    service_->Channel(0).modes().GrowTo(0);
    service_->Channel(0).SetModes(true, false);
    PortRecord record = Request(OperationMode::kRepair);
    record.port = kDownloadCom;
    // The download port is opened here because the body is given a record whose port is already
    // set.
    ASSERT_TRUE(InitPort(service_->Channel(0), kDownloadCom));
    ASSERT_TRUE(RunBody(record)) << ::testing::PrintToString(sink_.Texts(ReportKind::kLog));
    ExpectListWritten();
    const auto entries = sink_.entries();
    // A device report comes only when the programmer re-enumerates; on the same link the port
    // stays.
    EXPECT_EQ(std::ranges::any_of(entries,
                                  [](const RecordingSink::Entry& entry) {
                                    return entry.kind == ReportKind::kDevice;
                                  }),
              high_speed != 0);
  }
}

TEST_F(DownloadBody, RunningProgrammerGoesStraightToSecurityMode) {
  DeviceState state = SampleState();
  state.mode = sim::DeviceMode::kProgrammer;
  Restart(std::move(state));
  ASSERT_TRUE(InitPort(service_->Channel(0), kDownloadCom));
  // The interrupted run had greeted the programmer.
  std::array<uint8_t, CPacket::kHelloAreaSize> identifier{};
  size_t length = 0;
  // A hello answer of 1 is the success this test needs before the body runs.
  ASSERT_EQ(StreamingHello(service_->Channel(0).packet(), identifier, length), 1);
  service_->Channel(0).modes().GrowTo(0);
  // Marked as found with the programmer running, so the body skips the switch, load and jump.
  service_->Channel(0).SetModes(false, true);
  PortRecord record = Request(OperationMode::kRepair);
  record.port = kDownloadCom;
  ASSERT_TRUE(RunBody(record));
  ExpectListWritten();
  const std::vector<int32_t> progress = sink_.Progress();
  ASSERT_GE(progress.size(), 2u);
  // Progress begins at security mode, 19, and no programmer load reached the device.
  EXPECT_EQ(progress[0], 19);
  EXPECT_EQ(progress[1], 20);
  EXPECT_FALSE(PhaseSeen("programmer-load"));
}

TEST_F(DownloadBody, SecondRepairListRunGoesOnFromTheWeightTheFirstLeft) {
  const std::vector<ImageEntry> repair_list = service_->config().ITEM_DOWNLOAD_URGFLIELIST;
  // With the main list empty, the first run leaves the programmer running with nothing written,
  // ready for the repair list.
  MainList().clear();  // the programmer, security mode and partition table only
  ASSERT_TRUE(RunBody());
  int64_t repair_weight = 0;
  for (const ImageEntry& entry : repair_list)
    repair_weight += entry.weight;

  std::vector<std::vector<int32_t>> runs;
  for (int run = 0; run < 2; ++run) {
    sink_.Clear();
    ASSERT_TRUE(
        DownloadImageList(service_->Channel(0), service_->config().ITEM_DOWNLOAD_URGFLIELIST))
        << service_->Channel(0).packet().LastError();
    runs.push_back(sink_.Progress());
    ASSERT_FALSE(runs.back().empty());
    // The done weight accumulates over runs: after the second run it is twice the list's weight.
    EXPECT_EQ(service_->Channel(0).state().repair_done_weight, (run + 1) * repair_weight);
  }
  EXPECT_EQ(runs[0].front(), 3 + 1);  // Normal sends a point after its first blocks
  // The second run's first point is no lower than the first run's last, so progress never goes
  // back between runs.
  EXPECT_GE(runs[1].front(), runs[0].back());
  EXPECT_GT(runs[1].back(), runs[0].back());
  const DeviceState state = device_->Snapshot();
  for (const ImageEntry& entry : repair_list) {
    const std::string name = entry.file_path.substr(entry.file_path.rfind('\\') + 1);
    // Each repair image was written whole into its partition, even after being written twice.
    EXPECT_TRUE(state.partitions.at(entry.PartitionName()).data == PackageFile(name)) << name;
  }
}

}  // namespace
}  // namespace tandor::testing
