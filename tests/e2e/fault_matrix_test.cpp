// Every fault the simulated device can play, at each phase of an upgrade where it applies, against
// "Update" as the application runs it: each run ends with a clear result and the texts of the
// failing step within the waits its steps allow, and a failed run keeps the device's data in
// "SaveNV"; a device left outside its firmware is repaired by the next run from that copy.
#include <algorithm>
#include <filesystem>
#include <sstream>

#include "app_fixture.h"
#include "fault_plan.h"
#include "platform/text_format.h"

namespace tandor::testing {
namespace {

namespace fs = std::filesystem;

// Where a run leaves the device.
enum class Left {
  kWorking,     // in its firmware (upgraded, or untouched when the run failed before writing)
  kRepairable,  // outside its firmware; the next run repairs it from "SaveNV"
  // stuck (the programmer waits for the rest of a raw transfer) until the user re-plugs it, as the
  // tool's message asks; then the next run finishes the upgrade
  kReplug,
  kSilent  // answers nothing more, whatever is sent
};

// The waits a path may add to those of a run without faults, as its steps bound them (seconds).
namespace wait_s {
constexpr uint64_t kNone = 0;
// A reply asked for again: a few timeouts of a couple of seconds.
constexpr uint64_t kRetry = 30;
// Every reply's second piece 2 ms after its first: a few thousand replies in a run.
constexpr uint64_t kSplitReplies = 30;
// A device that answers nothing more in the backup: the device-side job's tries (some 10 s), then
// three NV items of three tries of 2 s, after which the backup gives the device up.
constexpr uint64_t kSilentBackup = 3 * 3 * 2 + 30;
// The boot downloader not answering after the switch: the parameter request, then 40 rounds of a
// no-op (2 s) and a pause (1 s).
constexpr uint64_t kSilentLoader = 3 * 2 + 40 * (2 + 1) + 30;
// A DMSS block write unanswered (15 s).
constexpr uint64_t kProgrammerBlock = 15 + 10;
// The programmer never answering its hello: the go's fallbacks (2 + 10 + 2 + 10 s), 100 passes
// of a ping (2 s), a hello (15 s) and a pause, two go re-sends with 5 s each, the last no-op.
constexpr uint64_t kSilentProgrammer = 24 + 100 * (2 + 15 + 1) + 2 * (2 + 5) + 15;
// A streaming command unanswered: its tries and timeouts (the partition table: 3 x 20 s).
constexpr uint64_t kStreamingCommand = 3 * 20 + 15;
// A raw transfer step unanswered: the handshake's 200 polls, the 2 s checksum wait, 100 address
// polls, the close's 10 s.
constexpr uint64_t kRawStep = 30;
// A raw block's write not taken whole: the port's write timeout (500 ms and 2 ms per byte of the
// 128 KiB block and its checksum) for each of the two writes, and the retry's pause.
constexpr uint64_t kShortWrites = 2 * (500 + 2 * (0x20000 + 4)) / 1000 + 30;
// The device not back after the reset: 101 looks half a second apart, three opens.
constexpr uint64_t kResetLost = 101 + 10;
// The restore failing: four calls, each writing and verifying every record at worst with three
// tries of 2 s, and three pauses of 10 s.
constexpr uint64_t kRestoreFails = 4 * (737 * 2 * 3 * 2 + 60) + 3 * 10;
}  // namespace wait_s

// A run without faults takes under a minute on the clock (57 s with the design's waits: the
// switch's 20 s, the reset's 25 s, the closing steps, the transfers at the link's pace; 22 s with
// the adaptive waits); this bound leaves room.
constexpr uint64_t kWholeRunS = 180;

// The service's result for a failed download: none of the named result codes.
constexpr int32_t kDownloadFailed = -1;

struct FaultRow {
  std::string fault;  // one or more faults, separated by spaces
  int32_t result;     // RESULT_SUCCESS, RESULT_VERSION_MISMATCH or kDownloadFailed
  int32_t error_code = service_error::kNone;  // LastErrorCode after a failed download
  std::vector<std::string> texts = {};        // hint or log texts the run must report
  Left left = Left::kWorking;
  uint64_t wait = wait_s::kNone;
};

// An item of the backup list that the watcher never reads (it reads the IMEI, item 550).
constexpr int kRfItem = 1011;

std::string ImageFailed(const char* name) {
  return std::string("[ID_ERROR_DOWNSDPFILE] download is fail ") + name + "...";
}

std::vector<FaultRow> Rows() {
  using enum Left;
  const std::string item = std::to_string(kRfItem);
  const std::string lost_addresses = "[ID_HINT_THREAD]0: [ID_ERROR_ADRESSRSP]";
  const std::string restore_again = "恢复nv失败，重新恢复!";
  // The ids the device-side backup is sent: the RF items, the EFS item ids, the common items.
  const DownloadServiceConfig config = ShippedConfig();
  const size_t sent =
      config.ITEM_RFNV.size() + config.ITEM_EFS_RFNV.size() + config.ITEM_COMMONNV.size();
  return {
      // The device as the watcher sees it, and the backup of its data.
      {.fault = "silent-from=normal", .result = RESULT_VERSION_MISMATCH},
      // Every reply of the run in two pieces, as replies spanning two USB packets arrive.
      {.fault = "split-replies=normal", .result = RESULT_SUCCESS, .wait = wait_s::kSplitReplies},
      {.fault = "corrupt-crc=nv-read:" + item, .result = RESULT_SUCCESS, .wait = wait_s::kRetry},
      {.fault = "drop-reply=nv-read:" + item, .result = RESULT_SUCCESS, .wait = wait_s::kRetry},
      {.fault = "corrupt-crc=device-nv-backup", .result = RESULT_SUCCESS, .wait = wait_s::kRetry},
      {.fault = "drop-reply=device-nv-backup", .result = RESULT_SUCCESS, .wait = wait_s::kRetry},
      {.fault = "silent-from=device-nv-backup",
       .result = kDownloadFailed,
       .error_code = service_error::kNvFile,
       .texts = {"[ID_ERROR_BACKUPNV]"},
       .left = kSilent,
       .wait = wait_s::kSilentBackup},
      {.fault = "disconnect=device-nv-backup",
       .result = kDownloadFailed,
       .error_code = service_error::kNvFile,
       .texts = {"[ID_ERROR_BACKUPNV]"},
       .left = kReplug,
       .wait = wait_s::kSilentBackup},
      {.fault = "nv-backup-fails=1",
       .result = RESULT_SUCCESS,
       .texts = {item + "项NV所需备份字节起始结束位置错误"}},
      {.fault = "nv-backup-fails=2",
       .result = RESULT_SUCCESS,
       .texts = {Format("板侧解析的NV项与PC侧下发NV项数目不一致，PC侧下发%zu项，板侧解析%zu项",
                        sent, sent - 1)}},
      {.fault = "nv-backup-fails=3",
       .result = RESULT_SUCCESS,
       .texts = {item + "项NV操作失败，错误码为:4"}},
      {.fault = "nv-backup-fails=4",
       .result = RESULT_SUCCESS,
       .texts = {"板侧操作NV时写Flash错误"}},
      {.fault = "nv-backup-fails=6",
       .result = RESULT_SUCCESS,
       .texts = {"板侧不支持自动备份还原NV功能!"}},
      // The switch to the boot downloader.
      {.fault = "silent-from=switch-to-downloader",
       .result = kDownloadFailed,
       .error_code = service_error::kDownloadModeSwitch,
       .texts = {"[ID_ERROR_SWITCHQUALDOWNMODE]"},
       .left = kSilent,
       .wait = wait_s::kSilentLoader},
      {.fault = "disconnect=switch-to-downloader", .result = RESULT_SUCCESS},
      {.fault = "corrupt-crc=boot-downloader", .result = RESULT_SUCCESS, .wait = wait_s::kRetry},
      {.fault = "drop-reply=boot-downloader", .result = RESULT_SUCCESS, .wait = wait_s::kRetry},
      {.fault = "silent-from=boot-downloader",
       .result = kDownloadFailed,
       .error_code = service_error::kDownloadModeSwitch,
       .texts = {"[ID_ERROR_SWITCHQUALDOWNMODE]"},
       .left = kSilent,
       .wait = wait_s::kSilentLoader},
      // The DMSS programmer load and the go.
      {.fault = "corrupt-crc=programmer-load",
       .result = kDownloadFailed,
       .error_code = service_error::kProgrammerLoad,
       .texts = {"[ID_ERROR_DOWNLOADARMPRG]"},
       .left = kRepairable},
      {.fault = "drop-reply=programmer-load",
       .result = kDownloadFailed,
       .error_code = service_error::kProgrammerLoad,
       .texts = {"[ID_ERROR_DOWNLOADARMPRG]"},
       .left = kRepairable,
       .wait = wait_s::kProgrammerBlock},
      {.fault = "nak-dmss-write=1",
       .result = kDownloadFailed,
       .error_code = service_error::kProgrammerLoad,
       .texts = {"[ID_ERROR_DOWNLOADARMPRG]"},
       .left = kRepairable},
      {.fault = "nak-dmss-write=77",
       .result = kDownloadFailed,
       .error_code = service_error::kProgrammerLoad,
       .texts = {"[ID_ERROR_DOWNLOADARMPRG]"},
       .left = kRepairable},
      {.fault = "silent-from=programmer-load",
       .result = kDownloadFailed,
       .error_code = service_error::kProgrammerLoad,
       .texts = {"[ID_ERROR_DOWNLOADARMPRG]"},
       .left = kSilent,
       .wait = wait_s::kProgrammerBlock},
      {.fault = "disconnect=programmer-load:5000",
       .result = kDownloadFailed,
       .error_code = service_error::kProgrammerLoad,
       .texts = {"[ID_ERROR_DOWNLOADARMPRG]"},
       .left = kRepairable,
       .wait = wait_s::kProgrammerBlock},
      {.fault = "corrupt-crc=go", .result = RESULT_SUCCESS, .wait = wait_s::kSilentProgrammer},
      {.fault = "drop-reply=go", .result = RESULT_SUCCESS, .wait = wait_s::kSilentProgrammer},
      {.fault = "silent-from=go",
       .result = kDownloadFailed,
       .error_code = service_error::kProgrammerJump,
       .texts = {"[ID_ERROR_PORTERR]", "[ID_ERROR_JUMPTOARMPRG]"},
       .left = kSilent,
       .wait = wait_s::kSilentProgrammer},
      {.fault = "disconnect=go",
       .result = kDownloadFailed,
       .error_code = service_error::kProgrammerJump,
       .texts = {"[ID_ERROR_PORTERR]", "[ID_ERROR_JUMPTOARMPRG]"},
       .left = kRepairable,
       .wait = wait_s::kSilentProgrammer},
      // The programmer's greeting.
      {.fault = "corrupt-crc=programmer",
       .result = RESULT_SUCCESS,
       .wait = wait_s::kSilentProgrammer},
      {.fault = "silent-from=programmer",
       .result = kDownloadFailed,
       .error_code = service_error::kProgrammerJump,
       .texts = {"[ID_ERROR_JUMPTOARMPRG]"},
       .left = kSilent,
       .wait = wait_s::kSilentProgrammer},
      {.fault = "corrupt-crc=hello", .result = RESULT_SUCCESS, .wait = wait_s::kSilentProgrammer},
      {.fault = "drop-reply=hello", .result = RESULT_SUCCESS, .wait = wait_s::kSilentProgrammer},
      {.fault = "silent-from=hello",
       .result = kDownloadFailed,
       .error_code = service_error::kProgrammerJump,
       .texts = {"[ID_ERROR_JUMPTOARMPRG]"},
       .left = kSilent,
       .wait = wait_s::kSilentProgrammer},
      {.fault = "disconnect=hello",
       .result = kDownloadFailed,
       .error_code = service_error::kProgrammerJump,
       .texts = {"[ID_ERROR_JUMPTOARMPRG]"},
       .left = kRepairable,
       .wait = wait_s::kSilentProgrammer},
      // Security mode and partition table.
      {.fault = "corrupt-crc=security-mode",
       .result = kDownloadFailed,
       .error_code = service_error::kImages,
       .texts = {"[ID_ERROR_SENDSECURITYCODE]"},
       .left = kRepairable,
       .wait = wait_s::kStreamingCommand},
      {.fault = "drop-reply=security-mode",
       .result = kDownloadFailed,
       .error_code = service_error::kImages,
       .texts = {"[ID_ERROR_SENDSECURITYCODE]"},
       .left = kRepairable,
       .wait = wait_s::kStreamingCommand},
      {.fault = "silent-from=security-mode",
       .result = kDownloadFailed,
       .error_code = service_error::kImages,
       .texts = {"[ID_ERROR_SENDSECURITYCODE]"},
       .left = kSilent,
       .wait = wait_s::kStreamingCommand},
      {.fault = "disconnect=security-mode",
       .result = kDownloadFailed,
       .error_code = service_error::kImages,
       .texts = {"[ID_ERROR_SENDSECURITYCODE]"},
       .left = kRepairable,
       .wait = wait_s::kStreamingCommand},
      {.fault = "corrupt-crc=partition-table",
       .result = RESULT_SUCCESS,
       .wait = wait_s::kStreamingCommand},
      {.fault = "drop-reply=partition-table",
       .result = RESULT_SUCCESS,
       .wait = wait_s::kStreamingCommand},
      {.fault = "silent-from=partition-table",
       .result = kDownloadFailed,
       .error_code = service_error::kImages,
       .texts = {"[ID_ERROR_DOWNPARTITION]"},
       .left = kSilent,
       .wait = wait_s::kStreamingCommand},
      {.fault = "disconnect=partition-table",
       .result = kDownloadFailed,
       .error_code = service_error::kImages,
       .texts = {"[ID_ERROR_DOWNPARTITION]"},
       .left = kRepairable,
       .wait = wait_s::kStreamingCommand},
      // An image: its open, its raw blocks, its close.
      {.fault = "corrupt-crc=open:SBL2",
       .result = RESULT_SUCCESS,
       .wait = wait_s::kStreamingCommand},
      {.fault = "drop-reply=open:SBL2",
       .result = RESULT_SUCCESS,
       .wait = wait_s::kStreamingCommand},
      {.fault = "silent-from=open:SBL2",
       .result = kDownloadFailed,
       .error_code = service_error::kImages,
       .texts = {"[ID_ERROR_OPENMULTI]", ImageFailed("sbl2")},
       .left = kSilent,
       .wait = wait_s::kStreamingCommand},
      {.fault = "disconnect=open:SBL2",
       .result = kDownloadFailed,
       .error_code = service_error::kImages,
       .texts = {"[ID_ERROR_OPENMULTI]", ImageFailed("sbl2")},
       .left = kRepairable,
       .wait = wait_s::kStreamingCommand},
      {.fault = "corrupt-crc=image:DSP2",
       .result = kDownloadFailed,
       .error_code = service_error::kImages,
       .texts = {"[ID_ERROR_HANDSHAKE]", ImageFailed("dsp2")},
       .left = kReplug,
       .wait = wait_s::kRawStep},
      {.fault = "drop-reply=image:DSP2",
       .result = kDownloadFailed,
       .error_code = service_error::kImages,
       .texts = {"[ID_ERROR_HANDSHAKE]", ImageFailed("dsp2")},
       .left = kReplug,
       .wait = wait_s::kRawStep},
      {.fault = "silent-from=image:DSP2",
       .result = kDownloadFailed,
       .error_code = service_error::kImages,
       .texts = {"[ID_ERROR_HANDSHAKE]", ImageFailed("dsp2")},
       .left = kSilent,
       .wait = wait_s::kRawStep},
      {.fault = "disconnect=image:DSP2:200000",
       .result = kDownloadFailed,
       .error_code = service_error::kImages,
       .texts = {"[ID_ERROR_HSSENDDATA]", ImageFailed("dsp2")},
       .left = kRepairable,
       .wait = wait_s::kRawStep},
      {.fault = "disconnect=image:RECOVERY:50000",
       .result = kDownloadFailed,
       .error_code = service_error::kImages,
       .texts = {"[ID_ERROR_HSSENDDATA]", ImageFailed("recovery-boot-oe-msm9615")},
       .left = kRepairable,
       .wait = wait_s::kRawStep},
      {.fault = "checksum-wrong=DSP2:1:1", .result = RESULT_SUCCESS, .texts = {"[ID_ERROR_CAL2]"}},
      {.fault = "checksum-wrong=DSP2:1:2",
       .result = kDownloadFailed,
       .error_code = service_error::kImages,
       .texts = {"[ID_ERROR_CAL3]", ImageFailed("dsp2")},
       .left = kReplug},
      {.fault = "checksum-wrong=RECOVERY:0:2",
       .result = kDownloadFailed,
       .error_code = service_error::kImages,
       .texts = {"[ID_ERROR_CAL3]", ImageFailed("recovery-boot-oe-msm9615")},
       .left = kReplug},
      {.fault = "checksum-status=DSP2:1:1",
       .result = kDownloadFailed,
       .error_code = service_error::kImages,
       .texts = {"[ID_ERROR_NORESPONSE]", ImageFailed("dsp2")},
       .left = kReplug,
       .wait = wait_s::kRawStep},
      {.fault = "no-address=DSP2:1",
       .result = kDownloadFailed,
       .error_code = service_error::kImages,
       .texts = {lost_addresses, ImageFailed("dsp2")},
       .left = kReplug,
       .wait = wait_s::kRawStep},
      {.fault = "wrong-address=DSP2:1",
       .result = kDownloadFailed,
       .error_code = service_error::kImages,
       .texts = {lost_addresses, ImageFailed("dsp2")},
       .left = kReplug,
       .wait = wait_s::kRawStep},
      {.fault = "short-write=DSP2:1:1", .result = RESULT_SUCCESS, .wait = wait_s::kShortWrites},
      {.fault = "short-write=DSP2:1:2",
       .result = kDownloadFailed,
       .error_code = service_error::kImages,
       .texts = {"[ID_ERROR_HSSENDDATA]", ImageFailed("dsp2")},
       .left = kReplug,
       .wait = wait_s::kShortWrites},
      {.fault = "corrupt-crc=close:DSP2",
       .result = kDownloadFailed,
       .error_code = service_error::kImages,
       .texts = {"HSDLmainFunc ClosePacket Fail", ImageFailed("dsp2")},
       .left = kRepairable,
       .wait = wait_s::kStreamingCommand},
      {.fault = "drop-reply=close:DSP2",
       .result = kDownloadFailed,
       .error_code = service_error::kImages,
       .texts = {"HSDLmainFunc ClosePacket Fail", ImageFailed("dsp2")},
       .left = kRepairable,
       .wait = wait_s::kStreamingCommand},
      {.fault = "silent-from=close:DSP2",
       .result = kDownloadFailed,
       .error_code = service_error::kImages,
       .texts = {"HSDLmainFunc ClosePacket Fail", ImageFailed("dsp2")},
       .left = kSilent,
       .wait = wait_s::kStreamingCommand},
      {.fault = "disconnect=close:DSP2",
       .result = kDownloadFailed,
       .error_code = service_error::kImages,
       .texts = {"HSDLmainFunc ClosePacket Fail", ImageFailed("dsp2")},
       .left = kRepairable,
       .wait = wait_s::kStreamingCommand},
      // The reset into the new firmware.
      {.fault = "corrupt-crc=reset", .result = RESULT_SUCCESS, .wait = wait_s::kStreamingCommand},
      {.fault = "drop-reply=reset", .result = RESULT_SUCCESS, .wait = wait_s::kStreamingCommand},
      {.fault = "silent-from=reset",
       .result = kDownloadFailed,
       .error_code = service_error::kReset,
       .texts = {"[ID_ERROR_RESETSDP]"},
       .left = kSilent,
       .wait = wait_s::kResetLost},
      {.fault = "disconnect=reset",
       .result = kDownloadFailed,
       .error_code = service_error::kReset,
       .texts = {"[ID_ERROR_RESETSDP]"},
       .left = kRepairable,
       .wait = wait_s::kResetLost},
      // The restore of the data.
      {.fault = "corrupt-crc=nv-restore", .result = RESULT_SUCCESS, .wait = wait_s::kRetry},
      {.fault = "drop-reply=nv-restore", .result = RESULT_SUCCESS, .wait = wait_s::kRetry},
      {.fault = "corrupt-crc=nv-write:" + item, .result = RESULT_SUCCESS, .wait = wait_s::kRetry},
      {.fault = "drop-reply=nv-write:" + item, .result = RESULT_SUCCESS, .wait = wait_s::kRetry},
      {.fault = "silent-from=nv-restore",
       .result = kDownloadFailed,
       .error_code = service_error::kRestoreWrites,
       .texts = {"[ID_ERROR_RESTORENV]", restore_again, "pc还原wifi校准文件失败!"},
       .left = kSilent,
       .wait = wait_s::kRestoreFails},
      {.fault = "nv-backup-fails=4 refuse-nv-write=" + item,
       .result = kDownloadFailed,
       .error_code = service_error::kNvRestore,
       .texts = {"[ID_ERROR_RESTORENV]", restore_again},
       .left = kWorking,
       .wait = wait_s::kRestoreFails},
      {.fault = "disconnect=nv-restore:20000",
       .result = kDownloadFailed,
       .error_code = service_error::kRestoreWrites,
       .texts = {"[ID_ERROR_RESTORENV]", restore_again, "pc还原wifi校准文件失败!"},
       .left = kRepairable,
       .wait = wait_s::kRestoreFails},
  };
}

// Whether a hint or log text of the run is `text`.
bool Reported(const RecordingSink& reports, const std::string& text) {
  for (const RecordingSink::Entry& entry : reports.entries()) {
    if ((entry.kind == ReportKind::kHint || entry.kind == ReportKind::kLog) && entry.text == text)
      return true;
  }
  return false;
}

std::vector<uint8_t> FileBytes(const fs::path& path) {
  return fs::exists(path) ? ReadFileBytes(path) : std::vector<uint8_t>{};
}

// The backup the run kept in the store is sealed, and has its copy in the work folder's "SaveNV".
void ExpectBackupKept(const fs::path& kept, const fs::path& work) {
  ASSERT_FALSE(kept.empty());
  const fs::path saved = work / "SaveNV";
  for (const char* name : {"Channel0.nv", "wifi_mac", "manifest.json"}) {
    ASSERT_TRUE(fs::exists(kept / name)) << name;
    EXPECT_EQ(FileBytes(saved / name), FileBytes(kept / name)) << name;
  }
  for (const char* folder : {"ITEM_EFS_RFNV", "_WIFI_CAL_FILES"}) {
    size_t files = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(kept / folder)) {
      ++files;
      EXPECT_EQ(FileBytes(saved / folder / entry.path().filename()), FileBytes(entry.path()))
          << entry.path();
    }
    EXPECT_GT(files, 0u) << folder;
  }
}

// Run with the adaptive waits (false) and with the design's fixed waits (true): every row ends the
// same way with either.
class FaultMatrix : public AppTest, public ::testing::WithParamInterface<bool> {
 protected:
  void RunRow(const FaultRow& row) {
    design_waits_ = GetParam();
    NewWorkFolder();
    SimulationOptions options;
    std::istringstream faults(row.fault);
    for (std::string fault; faults >> fault;)
      ASSERT_TRUE(sim::AddFault(options.faults, fault)) << fault;
    StartDevice(SampleState(), options);

    ToolRun& run = NewRun();
    uint64_t used_ms = 0;
    ASSERT_TRUE(run.WatchUntilSeen());
    const int32_t result = run.Update(&used_ms);
    const RecordingSink& reports = run.reports();
    EXPECT_EQ(result, row.result) << ::testing::PrintToString(reports.Texts(ReportKind::kLog));
    const auto entries = reports.entries();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().kind, ReportKind::kResult);
    EXPECT_EQ(entries.back().value, result);
    if (result == kDownloadFailed) {
      EXPECT_EQ(run.service().LastErrorCode(), row.error_code);
    }
    for (const std::string& text : row.texts)
      EXPECT_TRUE(Reported(reports, text)) << text;
    EXPECT_LE(used_ms, (kWholeRunS + row.wait) * 1000);

    if (result == RESULT_SUCCESS) {
      const auto verdict = Verdict();
      EXPECT_TRUE(sim::VerdictPassed(verdict)) << sim::VerdictText(verdict);
      return;
    }
    if (result == RESULT_VERSION_MISMATCH) {
      // Nothing was written: not a partition opened, the firmware where it was.
      const DeviceState after = device_->Snapshot();
      EXPECT_EQ(
          std::ranges::count_if(
              after.phase_log, [](const std::string& phase) { return phase.starts_with("open:"); }),
          0);
      EXPECT_TRUE(std::ranges::equal(
          after.partitions, before_.partitions, [](const auto& one, const auto& other) {
            return one.first == other.first && one.second.data == other.second.data;
          }));
      EXPECT_EQ(after.versions, before_.versions);
    }
    if (run.service().BackupTakenByLastOperation()) {
      ExpectBackupKept(run.application().KeptBackup(), work_->path());
    } else {
      EXPECT_FALSE(fs::exists(SaveNv()));
    }
    if (row.left == Left::kSilent) return;
    LetDeviceSettle();
    const bool in_firmware = device_->Snapshot().mode == sim::DeviceMode::kNormal;
    EXPECT_EQ(in_firmware, row.left == Left::kWorking);
    if (row.left == Left::kWorking) return;
    if (row.left == Left::kReplug) {
      device_->Unplug();
      device_->Plug();
      LetDeviceSettle();
    }
    ToolRun& repair = NewRun();
    EXPECT_EQ(repair.WatchAndUpdate(), RESULT_SUCCESS)
        << ::testing::PrintToString(repair.reports().Texts(ReportKind::kLog));
    const auto verdict = Verdict();
    EXPECT_TRUE(sim::VerdictPassed(verdict)) << sim::VerdictText(verdict);
  }
};

TEST_P(FaultMatrix, EveryFaultEndsWithItsResultAndTextsAndKeepsTheBackup) {
  for (const FaultRow& row : Rows()) {
    SCOPED_TRACE(row.fault);
    RunRow(row);
  }
}

INSTANTIATE_TEST_SUITE_P(Waits, FaultMatrix, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "DesignWaits" : "AdaptiveWaits";
                         });

}  // namespace
}  // namespace tandor::testing
