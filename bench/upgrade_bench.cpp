// The upgrade against the in-process simulator's link model on the virtual clock, with the
// package the build carries (bench.sh builds the full-size demo package): each transfer method on
// a USB 2.0 high-speed and a full-speed link, the NV backup and restore, and the whole mode-0
// upgrade. Each figure is set against its protocol bound: the same traffic replayed on the link
// model with a host that adds no delay of its own (LinkTimeline), plus the device waits the tool
// must keep. The waits for the device: the whole upgrade with the adaptive waits and with the
// design's, against the device's own times off the bus plus the protocol bound of the traffic.
// Virtual time is deterministic, so every figure is measured once.
//
// Prints one JSON object per line: {"figure", "value", "unit", "bound", "ratio"}.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/path_text.h"
#include "config/xml_doc.h"
#include "device/streaming_commands.h"
#include "in_process_transport.h"
#include "link_timeline.h"
#include "platform/clock.h"
#include "platform/text_format.h"
#include "service/backup_check.h"
#include "service/backup_layout.h"
#include "service/channel_probe.h"
#include "service/download_service.h"
#include "service/image_list.h"
#include "service/image_transfer.h"
#include "service/nv_backup.h"
#include "service/nv_restore.h"
#include "service/port_record.h"
#include "service/report.h"
#include "simulated_device.h"
#include "state_json.h"

namespace tandor::bench {
namespace {

using sim::DeviceMode;
using sim::DeviceState;
using sim::LinkModel;
using sim::SimulatedDevice;

constexpr int kDiagCom = 7;
constexpr int kDownloadCom = 8;
constexpr int kChannel = 0;
constexpr double kMegabyte = 1e6;
// The device waits of the tool: pauses this long are kept in a bound (shorter ones are polls).
constexpr uint32_t kDeviceWaitMs = ScaledClock::kScaledPauseMs;

struct NamedLink {
  const char* name;
  LinkModel link;
};

const NamedLink kLinks[] = {
    {"USB 2.0 high speed (40 MB/s, 0.5 ms)", {40'000'000, 500}},
    {"USB 2.0 full speed (1 MB/s, 1 ms)", {1'000'000, 1000}},
};

struct Method {
  int32_t dl_type;
  const char* name;
};

const Method kMethods[] = {
    {0, "Normal"}, {1, "StreamAsy"}, {3, "HIGHSPEED_MDM"}, {4, "CHECKSUMDL"}};

void Emit(const std::string& figure, double value, const char* unit, std::optional<double> bound,
          std::optional<double> ratio) {
  auto number = [](std::optional<double> x) {
    return x ? Format("%.6g", *x) : std::string("null");
  };
  std::printf(
      "{\"figure\": \"%s\", \"value\": %s, \"unit\": \"%s\", \"bound\": %s, \"ratio\": %s}\n",
      figure.c_str(), number(value).c_str(), unit, number(bound).c_str(), number(ratio).c_str());
  std::fflush(stdout);
}

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "upgrade_bench: %s\n", what.c_str());
  std::exit(1);
}

// The service's clock: the virtual clock, with every long pause also counted into the timeline of
// the run (short pauses are the host's polls and count as its own delay).
class HostClock final : public Clock {
 public:
  explicit HostClock(VirtualClock& base) : base_(base) {}
  uint32_t TickCount() override { return base_.TickCount(); }
  void Pause(uint32_t ms) override {
    if (ms >= kDeviceWaitMs && timeline_ != nullptr && count_pauses_) {
      timeline_->AddHostPause(uint64_t{ms} * 1000);
    }
    base_.Pause(ms);
  }
  std::chrono::system_clock::time_point WallTime() override { return base_.WallTime(); }
  // `count_pauses`: the long pauses go into the timeline's bound (else they are the host's own).
  void SetTimeline(LinkTimeline* timeline, bool count_pauses = true) {
    timeline_ = timeline;
    count_pauses_ = count_pauses;
  }

 private:
  VirtualClock& base_;
  LinkTimeline* timeline_ = nullptr;
  bool count_pauses_ = true;
};

// Keeps the last log lines, to say why a run failed.
class LastLines final : public ReportSink {
 public:
  void Deliver(const ReportRecord& report) override {
    if (report.text.empty()) return;
    lines_.push_back(report.text);
    if (lines_.size() > 8) lines_.erase(lines_.begin());
  }
  std::string Text() const {
    std::string text;
    for (const std::string& line : lines_)
      text += "\n  " + line;
    return text;
  }

 private:
  std::vector<std::string> lines_;
};

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tandor-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) Fail("cannot create a temporary folder");
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

DeviceState SampleState() {
  DeviceState state;
  std::string error;
  if (!sim::LoadDeviceState(TANDOR_SIM_SAMPLE_STATE, state, error)) Fail(error);
  // The device answers at once: the bound is the link's, not a made-up turnaround.
  state.timing.reply_delay_ms = 0;
  return state;
}

// The service over a simulated device, with the shipped download.xml pointed at the package and
// at a backup folder, as start-up leaves it.
class Run {
 public:
  Run(DeviceState state, const LinkModel& link)
      : host_clock_(clock_), timeline_(link, 0), backup_(work_.path() / "backup") {
    sim::SimulationOptions options;
    options.link = link;
    device_ = std::make_unique<SimulatedDevice>(clock_, std::move(state), options);
    ports_ = std::make_unique<sim::SimulatedPortList>(*device_);
    service_ = std::make_unique<CDownloadService>(ServiceEnvironment{
        host_clock_, *ports_, [this] { return sim::MakeSimulatedSerialPort(*device_, clock_); }});
    service_->SetReportSink(&log_);
    std::filesystem::create_directories(backup_);
    LoadShippedConfig();
  }

  CDownloadService& service() { return *service_; }
  SimulatedDevice& device() { return *device_; }
  const LinkTimeline& timeline() const { return timeline_; }
  std::string BackupFolder() const { return (backup_ / "").string(); }
  std::string Log() const { return log_.Text(); }

  PortRecord Request(OperationMode mode) const {
    PortRecord record;
    record.port = kDiagCom;
    record.mode = static_cast<int32_t>(mode);
    record.work_folder = (work_.path() / "").string();
    record.backup_folder = BackupFolder();
    return record;
  }

  // Runs `step` with the link traffic recorded; returns the virtual time it took, in
  // microseconds. The bound is in timeline() afterwards; `host_pauses_in_bound`: the tool's long
  // pauses are part of it.
  uint64_t Measure(const std::function<bool()>& step, const std::string& what,
                   bool host_pauses_in_bound = true) {
    timeline_ = LinkTimeline(device_->link(), 0);
    device_->SetLinkObserver([this](const sim::LinkEvent& event) { timeline_.Add(event); });
    host_clock_.SetTimeline(&timeline_, host_pauses_in_bound);
    const uint64_t start = device_->TimeUs();
    const bool done = step();
    const uint64_t spent = device_->TimeUs() - start;
    host_clock_.SetTimeline(nullptr);
    device_->SetLinkObserver(nullptr);
    if (!done) Fail(what + " failed: " + service_->Channel(kChannel).packet().LastError() + Log());
    return spent;
  }

 private:
  void LoadShippedConfig() {
    const auto xml = work_.path() / "download.xml";
    std::filesystem::copy_file(std::filesystem::path(TANDOR_FIRMWARE_DIR) / "download.xml", xml);
    XmlDoc doc;
    if (!doc.Load(xml.string()) || !doc.FindElem("DOWNLOADBL") || !doc.IntoElem() ||
        !doc.FindElem("ITEM_VERSIONFILE_PATH") || !doc.SetData(TANDOR_PACKAGE_DIR) ||
        !doc.FindElem("ITEM_NVFILE_PATH") || !doc.SetData(BackupFolder()) ||
        !doc.Save(xml.string())) {
      Fail("cannot prepare download.xml");
    }
    if (service_->config().Load(xml.string()) != 1) Fail(service_->config().LoadError());
  }

  VirtualClock clock_;
  HostClock host_clock_;
  LinkTimeline timeline_;
  TempFolder work_;
  std::filesystem::path backup_;
  LastLines log_;
  std::unique_ptr<SimulatedDevice> device_;
  std::unique_ptr<sim::SimulatedPortList> ports_;
  std::unique_ptr<CDownloadService> service_;
};

uint64_t ImageBytes(const DownloadServiceConfig& config) {
  uint64_t bytes = 0;
  for (const ImageEntry& entry : config.ITEM_DOWNLOAD_FILElIST) {
    const std::string name = entry.file_path.substr(entry.file_path.find_last_of('\\') + 1);
    bytes += std::filesystem::file_size(std::filesystem::path(TANDOR_PACKAGE_DIR) / name);
  }
  return bytes;
}

// Every image of the main list by one method, with the programmer running and greeted, security
// mode and partition table sent.
void TransferFigure(const NamedLink& link, const Method& method) {
  DeviceState state = SampleState();
  state.mode = DeviceMode::kProgrammer;
  Run run(std::move(state), link.link);
  CDownloadService& service = run.service();
  for (ImageEntry& entry : service.config().ITEM_DOWNLOAD_FILElIST)
    entry.dlType = method.dl_type;
  if (!service.CheckPackageFiles(kChannel)) Fail("package files missing" + run.Log());
  if (!InitPort(service.Channel(kChannel), kDownloadCom)) Fail("no programmer port" + run.Log());
  std::array<uint8_t, CPacket::kHelloAreaSize> identifier{};
  size_t length = 0;
  if (StreamingHello(service.Channel(kChannel).packet(), identifier, length) != 1 ||
      !SecurityModeStep(service.Channel(kChannel), 19) ||
      !PartitionStep(service.Channel(kChannel), 20)) {
    Fail("programmer did not take the preliminaries" + run.Log());
  }
  const uint64_t bytes = ImageBytes(service.config());
  const uint64_t spent_us = run.Measure(
      [&] {
        return WriteMainImageList(service.Channel(kChannel),
                                  service.config().ITEM_DOWNLOAD_FILElIST);
      },
      method.name);
  const uint64_t bound_us = run.timeline().NowUs();
  const double achieved = static_cast<double>(bytes) / static_cast<double>(spent_us);
  const double bounded = static_cast<double>(bytes) / static_cast<double>(bound_us);
  Emit(Format("transfer %s, %s, %.1f MB", method.name, link.name, bytes / kMegabyte), achieved,
       "MB/s", bounded, achieved / bounded);
}

void EmitTime(const std::string& figure, uint64_t spent_us, uint64_t bound_us) {
  Emit(figure, spent_us / 1e6, "s", bound_us / 1e6,
       static_cast<double>(spent_us) / static_cast<double>(bound_us));
}

void NvFigures(const NamedLink& link) {
  Run run(SampleState(), link.link);
  CDownloadService& service = run.service();
  if (!InitPort(service.Channel(kChannel), kDiagCom)) Fail("no diagnostic port" + run.Log());
  std::string nv_file;
  const uint64_t backup_us = run.Measure(
      [&] { return BackupNvFile(service.Channel(kChannel), nv_file, true); }, "NV backup");
  const uint64_t backup_bound = run.timeline().NowUs();
  const DownloadServiceConfig& lists = service.config();
  const size_t listed =
      lists.ITEM_RFNV.size() + lists.ITEM_COMMONNV.size() + lists.ITEM_LOCKNV.size();
  const uint64_t records = std::filesystem::file_size(PathFromText(nv_file)) / 136;
  EmitTime(Format("NV backup (%zu NV items read, %llu saved; EFS item files, Wi-Fi calibration "
                  "files), %s",
                  listed, static_cast<unsigned long long>(records), link.name),
           backup_us, backup_bound);
  // The timed part is the NV items and EFS files; this backup holds no Wi-Fi MAC to check.
  DownloadServiceConfig backup_lists = service.config();
  backup_lists.ITEM_UFI = 0;
  std::string problem;
  const auto backup = LoadBackup(FolderOfPath(nv_file), kChannel, backup_lists, problem);
  if (!backup) Fail("the backup does not load: " + problem);
  const uint64_t restore_us =
      run.Measure([&] { return RestoreNvFile(service.Channel(kChannel), *backup); }, "NV restore");
  EmitTime(
      Format("NV restore (%llu NV items), %s", static_cast<unsigned long long>(records), link.name),
      restore_us, run.timeline().NowUs());
}

void UpgradeFigure(const NamedLink& link) {
  Run run(SampleState(), link.link);
  CDownloadService& service = run.service();
  std::string summary;
  if (!ProbeChannel(service.Channel(kChannel), kDiagCom, summary)) Fail("probe failed" + run.Log());
  const PortRecord request = run.Request(OperationMode::kDownload);
  const uint64_t spent_us =
      run.Measure([&] { return service.Download(request) == 0; }, "mode-0 upgrade");
  const uint64_t bound_us = run.timeline().NowUs();
  EmitTime(Format("mode-0 upgrade (virtual time), %s, %.1f MB of images", link.name,
                  ImageBytes(service.config()) / kMegabyte),
           spent_us, bound_us);
  Emit("  of which device waits and timeouts in the bound", run.timeline().WaitedUs() / 1e6, "s",
       std::nullopt, std::nullopt);
}

// The device's own time off the bus in a run, from the phases it entered: each command that sends
// it away (the switch, the go, the reset) takes its leave and return times, or the programmer's
// start where the go keeps the link.
class DeviceTimes {
 public:
  DeviceTimes(SimulatedDevice& device, const sim::DeviceTiming& timing, bool same_link_go)
      : timing_(timing), same_link_go_(same_link_go) {
    device.SetEventSink([this](const std::string& event) { Note(event); });
  }
  uint64_t Us() const { return ms_ * 1000; }
  int reboots() const { return reboots_; }

 private:
  void Note(const std::string& event) {
    if (event == "phase switch-to-downloader") {
      Add(timing_.switch_leave_ms + timing_.switch_return_ms);
    } else if (event == "phase go") {
      Add(same_link_go_ ? timing_.programmer_start_ms : timing_.go_leave_ms + timing_.go_return_ms);
    } else if (event == "phase reset") {
      Add(timing_.reset_leave_ms + timing_.reset_return_ms);
    }
  }
  void Add(uint64_t ms) {
    ms_ += ms;
    ++reboots_;
  }

  sim::DeviceTiming timing_;
  bool same_link_go_;
  uint64_t ms_ = 0;
  int reboots_ = 0;
};

// The whole mode-0 upgrade with the adaptive waits and with the design's, against the bound of
// the device's own times (its re-enumerations and boots) plus the protocol bound of every
// exchange and transfer; the tool's pauses are its own. Ratio: bound / time taken.
void WaitsFigure(const NamedLink& link, bool design) {
  const DeviceState state = SampleState();
  Run run(state, link.link);
  CDownloadService& service = run.service();
  service.config().ITEM_DESIGN_WAITS = design ? 1 : 0;
  std::string summary;
  if (!ProbeChannel(service.Channel(kChannel), kDiagCom, summary)) Fail("probe failed" + run.Log());
  const DeviceTimes device(run.device(), state.timing, service.config().ITEM_HSUSB == 0);
  const PortRecord request = run.Request(OperationMode::kDownload);
  const uint64_t spent_us =
      run.Measure([&] { return service.Download(request) == 0; }, "mode-0 upgrade", false);
  if (device.reboots() != 3) Fail(Format("%d device reboots, 3 expected", device.reboots()));
  const uint64_t bound_us = run.timeline().NowUs() + device.Us();
  Emit(design ? "mode-0 upgrade, design waits" : "mode-0 upgrade, adaptive waits", spent_us / 1e6,
       "s", bound_us / 1e6, static_cast<double>(bound_us) / static_cast<double>(spent_us));
}

}  // namespace
}  // namespace tandor::bench

int main() {
  using namespace tandor::bench;
  for (const NamedLink& link : kLinks) {
    for (const Method& method : kMethods)
      TransferFigure(link, method);
  }
  NvFigures(kLinks[0]);
  UpgradeFigure(kLinks[0]);
  WaitsFigure(kLinks[0], false);
  WaitsFigure(kLinks[0], true);
  return 0;
}
