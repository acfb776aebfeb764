#include "cli/session.h"

#include <nlohmann/json.hpp>

#include <filesystem>

#include "app/startup.h"
#include "app/ui_language.h"
#include "cli/cli_texts.h"
#include "cli/path_problems.h"
#include "cli/status_texts.h"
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

// The kinds of Say's lines that report a problem, or what to do after one.
bool IsProblemKind(std::string_view json_kind) {
  for (const std::string_view kind : {"error", "failed", "warning", "reason", "hint"}) {
    if (json_kind == kind) return true;
  }
  return false;
}

const char* KindName(ReportKind kind) {
  switch (kind) {
    case ReportKind::kProgress:
      return "progress";
    case ReportKind::kHint:
      return "hint";
    case ReportKind::kLog:
      return "log";
    case ReportKind::kDevice:
      return "device";
    case ReportKind::kText:
      return "text";
    case ReportKind::kVersion:
      return "version";
    case ReportKind::kPort:
      return "port";
    case ReportKind::kResult:
      return "result";
    case ReportKind::kTrace:
      return "trace";
  }
  return "unknown";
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
    const std::string problem = FileProblem(PathFromText(options_.log_file), language_);
    Say(Text(CliText::kLogUnwritable, language_, {options_.log_file, problem}), "error");
    return false;
  }
  instance_ = std::make_unique<SingleInstance>(kSingleInstanceName);
  if (instance_->AlreadyRunning()) {
    Say(Text(CliText::kAlreadyRunning, language_), "error");
    return false;
  }
  // The work folder itself is made by the start-up, one level only, as the system makes it.
  std::string problem;
  if (!options_.work_dir.empty() &&
      !CreateParentFolders(PathFromText(options_.work_dir), language_, problem)) {
    Say(Text(CliText::kStartupFailed, language_, {options_.work_dir, problem}), "error");
    return false;
  }
  if (PrepareWorkspace(this, options_.work_dir, *service_, state_) != 1) {
    const std::string folder = options_.work_dir.empty() ? DefaultWorkFolder() : options_.work_dir;
    Say(Text(CliText::kStartupFailed, language_, {folder, state_.StartupError}), "error");
    return false;
  }
  console_->SetBytesPerPoint(service_->config().total_weight / kImagePoints);
  if (options_.design_waits) service_->config().ITEM_DESIGN_WAITS = 1;
  return true;
}

bool Session::UseBackupFolder(const std::string& folder) {
  if (Utf16Length(folder) >= PortRecord::kFolderCapacity) {
    Say(Text(CliText::kBackupFolderUnusable, language_,
             {DisplayPath(folder), Text(CliText::kReasonPathTooLong, language_)}),
        "error");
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
  if (options_.json) PrintJson(report);
  model_->HandleReport(report);
}

void Session::PrintJson(const ReportRecord& report) {
  nlohmann::json object = {{"kind", KindName(report.kind)}};
  switch (report.kind) {
    case ReportKind::kProgress:
      object["percent"] = report.value;
      break;
    case ReportKind::kResult:
      object["code"] = report.value;
      object["text"] = std::string(Text(ResultText(report.value), language_));
      break;
    case ReportKind::kDevice:
      object["port"] = report.port ? report.port->port : 0;
      break;
    default:
      object["text"] = report.text;
      break;
  }
  console_->JsonLine(object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void Session::Say(std::string_view text, std::string_view json_kind) {
  if (IsProblemKind(json_kind)) {
    SayProblem(text, json_kind);
  } else if (options_.json) {
    SayJson(text, json_kind);
  } else {
    console_->Line(text);
  }
}

void Session::SayProblem(std::string_view text, std::string_view json_kind) {
  // With --json, stdout carries every report as an object, problems too.
  if (options_.json) {
    SayJson(text, json_kind);
  } else {
    console_->ErrorLine(text);
  }
}

void Session::SayJson(std::string_view text, std::string_view json_kind) {
  const nlohmann::json object = {{"kind", json_kind}, {"text", text}};
  console_->JsonLine(object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

uint32_t Session::ElapsedMs() {
  return tandor::ElapsedMs(started_ms_, clock_.TickCount());
}

void Session::StateChanged() {
  DialogState state = model_->state();
  state.status = StatusLine(state, language_);
  console_->Draw(state, ElapsedMs());
}

void Session::ShowMessage(std::string_view) {
  // The dialog's message box speaks of its buttons: the command prints the verdict in its own
  // words (cli_texts.h) as its last line, from the result code.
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
