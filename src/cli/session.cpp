#include "cli/session.h"

#include <nlohmann/json.hpp>

#include <filesystem>

#include "app/startup.h"
#include "app/ui_language.h"
#include "app/ui_strings.h"
#include "cli/cli_texts.h"
#include "config/path_text.h"
#include "link/port_discovery.h"
#include "package/package_manifest.h"
#include "platform/code_page.h"
#include "platform/console.h"
#include "platform/launcher.h"
#include "platform/port_holders.h"
#include "platform/system_ports.h"
#include "platform/text_format.h"
#include "service/channel_probe.h"

namespace tandor::cli {

namespace {

constexpr uint32_t kPortPollMs = 500;
// The images span 70 progress points.
constexpr double kImagePoints = 70.0;

uint8_t ChosenLanguage(const CommandOptions& options) {
  if (auto chosen = LanguageFromName(options.lang)) return *chosen;
  return LanguageFromEnvironment();
}

}  // namespace

std::string FolderText(const std::string& folder) {
  std::error_code error;
  std::filesystem::path path = std::filesystem::absolute(PathFromText(folder), error);
  if (error) path = PathFromText(folder);
  std::string text = (path / "").string();
  return text;
}

std::string DisplayPath(const std::string& path_text) {
  return PathFromText(path_text).lexically_normal().string();
}

Session::Session(const CommandOptions& options)
    : options_(options),
      language_(ChosenLanguage(options)),
      clock_(DefaultClock()),
      started_ms_(clock_.TickCount()) {
  service_ = std::make_unique<CDownloadService>(ServiceEnvironment{
      clock_, SystemPortList(), [] { return CreateSystemSerialPort(); }, ProgramPackageManifest()});
  Console::Settings settings;
  settings.terminal = StdoutIsTerminal();
  settings.json = options.json;
  settings.language = language_;
  console_ = std::make_unique<Console>(settings);
  events_ = std::make_unique<JsonEvents>(language_);
  application_ = std::make_unique<Application>(AppContext{*service_, state_, SystemLauncher()});
  DialogView& view = *this;
  model_ = std::make_unique<DialogModel>(view, *application_, language_);
  SetDebugOutVerbose(options.verbose);
  if (!options.log_file.empty()) {
    log_.open(PathFromText(options.log_file), std::ios::app);
    SetDebugOutCopy(this);
  }
}

Session::~Session() {
  // The workers report to the model: they end first.
  application_.reset();
  SetDebugOutCopy(nullptr);
}

bool Session::Start() {
  if (!options_.log_file.empty() && !log_.is_open()) {
    Say(Format("tandor-update: cannot write the log file %s", options_.log_file.c_str()), "error");
    return false;
  }
  instance_ = std::make_unique<SingleInstance>(kSingleInstanceName);
  if (instance_->AlreadyRunning()) {
    Say(Text(CliText::kAlreadyRunning, language_), "error");
    return false;
  }
  if (PrepareWorkspace(this, options_.work_dir, *service_, state_) != 1) {
    const std::string folder = options_.work_dir.empty() ? DefaultWorkFolder() : options_.work_dir;
    Say(Text(CliText::kStartupFailed, language_, {folder, state_.StartupError}), "error");
    return false;
  }
  console_->SetBytesPerPoint(service_->config().total_weight / kImagePoints);
  return true;
}

bool Session::UseBackupFolder(const std::string& folder) {
  if (Utf16Length(folder) >= PortRecord::kFolderCapacity) {
    Say(Text(CliText::kStartupFailed, language_, {folder, "the path is too long"}), "error");
    return false;
  }
  PortRecord record = state_.Request();
  record.backup_folder = folder;
  state_.SetRequest(record);
  service_->config().ITEM_NVFILE_PATH = folder;
  return true;
}

std::optional<int32_t> Session::WaitForPort(int seconds) {
  const uint64_t wait_ms = static_cast<uint64_t>(seconds) * 1000;
  for (;;) {
    int32_t port = 0;
    if (FindDiagPort(service_->ports(), port)) {
      state_.SetRequestPort(port);
      return port;
    }
    if (ElapsedMs() >= wait_ms) break;
    clock_.Pause(kPortPollMs);
    console_->Tick(ElapsedMs());
  }
  Say(Text(CliText::kDeviceNotFound, language_), "error");
  Say(Text(CliText::kDeviceNotFoundHint, language_), "error");
  return std::nullopt;
}

bool Session::OpenPort(int32_t com) {
  const std::string port_name = Format("COM%d", com);
  const std::string device_path = DevicePathOf(com);
  if (InitPort(service_->Channel(state_.Request().channel), com)) {
    // Linux does not lock a serial port against other programs: one that keeps it open (a modem
    // manager probing the device) would answer the device's replies in our place.
    const std::vector<PortHolder> others = OtherPortHolders(device_path);
    if (!others.empty()) {
      Say(Text(CliText::kPortShared, language_, {port_name, device_path}), "warning");
      SayHolders(others);
    }
    return true;
  }
  Say(Text(CliText::kPortBusy, language_, {port_name, device_path}), "error");
  SayHolders(FindPortHolders(device_path));
  return false;
}

std::string Session::DevicePathOf(int32_t com) {
  std::vector<PortInfo> ports;
  if (service_->ports().Enumerate(ports)) {
    for (const PortInfo& port : ports) {
      if (ComNumberSuffix(port.name) == com) return port.device_path;
    }
  }
  return {};
}

void Session::SayHolders(const std::vector<PortHolder>& holders) {
  for (const PortHolder& holder : holders) {
    Say(Text(CliText::kPortHeldBy, language_, {holder.name, std::to_string(holder.pid)}), "error");
  }
  Say(Text(CliText::kPortFreeHint, language_), "error");
}

void Session::Deliver(const ReportRecord& report) {
  console_->Take(report, ElapsedMs());
  if (options_.json) PrintJson(report);
  model_->HandleReport(report);
}

void Session::PrintJson(const ReportRecord& report) {
  for (const nlohmann::json& event : events_->FromReport(report, Place(report.channel))) {
    console_->JsonLine(JsonEvents::Dump(event));
  }
}

EventPlace Session::Place(int32_t channel) {
  return EventPlace{.channel = channel,
                    .port = state_.Request().port,
                    .imei = state_.DeviceImei(),
                    .time = clock_.WallTime(),
                    .elapsed_ms = ElapsedMs()};
}

void Session::Say(std::string_view text, std::string_view json_kind) {
  if (options_.json) {
    const EventPlace place = Place(state_.Request().channel);
    console_->JsonLine(JsonEvents::Dump(events_->Message(json_kind, text, place)));
  } else {
    console_->Line(text);
  }
}

void Session::SayResult(const EventResult& result, bool ran) {
  if (options_.json) {
    const EventPlace place = Place(state_.Request().channel);
    console_->JsonLine(JsonEvents::Dump(events_->Result(result, place)));
    return;
  }
  if (ran) {
    for (const std::string& line : console_->Summary().Lines(language_, result.old_version,
                                                             result.new_version, ElapsedMs())) {
      console_->Line(line);
    }
  }
  if (!result.text.empty()) console_->Line(result.text);
  if (!result.reason.empty()) console_->Line(result.reason);
  for (const std::string& step : result.next_steps)
    console_->Line(step);
}

uint32_t Session::ElapsedMs() {
  return tandor::ElapsedMs(started_ms_, clock_.TickCount());
}

std::string Session::Verdict() const {
  std::lock_guard lock(verdict_mutex_);
  return verdict_;
}

void Session::StateChanged() {
  console_->Draw(model_->state(), ElapsedMs());
}

void Session::ShowMessage(std::string_view text) {
  // The command prints the result as its last line, after the model's close steps.
  std::lock_guard lock(verdict_mutex_);
  verdict_ = text;
}

void Session::DebugOutput(std::string_view text) {
  // Without a message file many of the service's texts are empty: nothing to show.
  if (!text.empty()) DebugOut(text);
}

void Session::Pause(uint32_t ms) {
  clock_.Pause(ms);
}

void Session::Write(std::string_view text) {
  std::lock_guard lock(log_mutex_);
  log_ << text << '\n';
  log_.flush();
}

}  // namespace tandor::cli
