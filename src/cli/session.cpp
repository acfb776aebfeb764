/*
 * Runs one command-line operation the way the dialog would. The constructor builds the clock, the
 * port list (wrapped when --port is given), an optional link trace, the download service, the
 * console, the JSON events, the application and the dialog model. Session itself acts as the
 * model's view and as the copy of the debug output. Start checks the log and trace files, the
 * single instance and the work folder, and returns false after saying why. WaitForPort finds the
 * port and OpenPort opens it. Reports pass through Deliver to the console, the JSON lines and the
 * model, while Say and SayResult route each message to JSON, stdout or stderr.
 */
#include "cli/session.h"

#include <nlohmann/json.hpp>

#include <filesystem>

#include "app/startup.h"
#include "app/ui_language.h"
#include "cli/cli_texts.h"
#include "cli/exit_codes.h"
#include "cli/path_problems.h"
#include "cli/status_texts.h"
#include "config/path_text.h"
#include "link/port_discovery.h"
#include "package/package_manifest.h"
#include "platform/code_page.h"
#include "platform/console.h"
#include "platform/launcher.h"
#include "platform/port_holders.h"
#include "platform/port_problem.h"
#include "platform/setup_probe.h"
#include "platform/system_ports.h"
#include "platform/text_format.h"
#include "service/channel_probe.h"

namespace tandor::cli {

namespace {

// Pause between looks for the port while waiting.
constexpr uint32_t kPortPollMs = 500;
// The images span 70 progress points.
constexpr double kImagePoints = 70.0;

// An unrecognised or missing --lang falls back to the environment's language.
uint8_t ChosenLanguage(const CommandOptions& options) {
  if (auto chosen = LanguageFromName(options.lang)) return *chosen;
  return LanguageFromEnvironment();
}

// The kinds of Say's lines that report a problem, or what to do after one.
bool IsProblemKind(std::string_view json_kind) {
  // In text mode these kinds go to stderr, and all other kinds go to stdout.
  for (const std::string_view kind : {"error", "failed", "warning", "reason", "hint"}) {
    if (json_kind == kind) return true;
  }
  return false;
}

}  // namespace

std::string FolderText(const std::string& folder) {
  std::error_code error;
  std::filesystem::path path = std::filesystem::absolute(PathFromText(folder), error);
  if (error) path = PathFromText(folder);
  // Appending an empty element adds the closing separator: "/a/b" becomes "/a/b/". The relative
  // text is used when it cannot be made absolute.
  std::string text = (path / "").string();
  return text;
}

std::string DisplayPath(const std::string& path_text) {
  // Example: "a/./b/../c" is shown as "a/c".
  return PathFromText(path_text).lexically_normal().string();
}

Session::Session(const CommandOptions& options)
    : options_(options),
      language_(ChosenLanguage(options)),
      clock_(DefaultClock()),
      started_ms_(clock_.TickCount()) {
  // The option's check has refused a text that names no port.
  port_choice_ = ParsePortChoice(options.port);
  // With a choice, the service searches the chosen list that wraps the system's list; otherwise it
  // searches the system's list directly.
  if (port_choice_)
    chosen_ports_ = std::make_unique<ChosenPortList>(SystemPortList(), *port_choice_);
  PortList& ports = chosen_ports_ ? static_cast<PortList&>(*chosen_ports_) : SystemPortList();
  if (!options.trace_link_file.empty()) {
    link_trace_ = std::make_unique<LinkTraceFile>(options.trace_link_file, clock_, started_ms_);
    // The trace is hooked in only when its file opened; Start reports a file that did not open.
    if (link_trace_->is_open()) SetLinkTrace(link_trace_.get());
  }
  service_ = std::make_unique<CDownloadService>(ServiceEnvironment{
      clock_, ports, [] { return CreateSystemSerialPort(); }, ProgramPackageManifest()});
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
    // The log is appended to; a file that failed to open is reported by Start with its reason.
    log_.open(PathFromText(options.log_file), std::ios::app);
    SetDebugOutCopy(this);
  }
}

Session::~Session() {
  // The workers report to the model: they end first.
  application_.reset();
  // The global hooks are unset so that they no longer point at this session.
  SetDebugOutCopy(nullptr);
  if (link_trace_) SetLinkTrace(nullptr);
}

bool Session::Start() {
  if (!options_.log_file.empty() && !log_.is_open()) {
    const std::string problem = FileProblem(PathFromText(options_.log_file), language_);
    Say(Text(CliText::kLogUnwritable, language_, {options_.log_file, problem}), "error");
    return false;
  }
  if (link_trace_ && !link_trace_->is_open()) {
    Say(Text(CliText::kTraceLinkFailed, language_, {options_.trace_link_file}), "error");
    return false;
  }
  // The instance is held in instance_ for the session's whole life, so a second run sees it.
  instance_ = std::make_unique<SingleInstance>(kSingleInstanceName);
  if (instance_->AlreadyRunning()) {
    Say(Text(CliText::kAlreadyRunning, language_), "error");
    return false;
  }
  // The work folder itself is made by the start-up, one level only, as the system makes it.
  std::string problem;
  // Only the folders above the work folder are made here; PrepareWorkspace makes the last level.
  if (!options_.work_dir.empty() &&
      !CreateParentFolders(PathFromText(options_.work_dir), language_, problem)) {
    Say(Text(CliText::kStartupFailed, language_, {options_.work_dir, problem}), "error");
    return false;
  }
  if (PrepareWorkspace(this, options_.work_dir, *service_, state_) != 1) {
    // The error names the default folder when none was given, since that is the one that failed.
    const std::string folder = options_.work_dir.empty() ? DefaultWorkFolder() : options_.work_dir;
    Say(Text(CliText::kStartupFailed, language_, {folder, state_.StartupError}), "error");
    return false;
  }
  // Bytes per progress point: the total weight spread over the images' 70 points; for example, a
  // weight of 70e6 gives 1e6 per point.
  console_->SetBytesPerPoint(service_->config().total_weight / kImagePoints);
  // The option can only switch design waits on, never off.
  if (options_.design_waits) service_->config().ITEM_DESIGN_WAITS = 1;
  return true;
}

bool Session::UseBackupFolder(const std::string& folder) {
  // The UTF-16 length is checked against the record's capacity, so a folder that cannot fit is
  // refused before anything is stored.
  if (Utf16Length(folder) >= PortRecord::kFolderCapacity) {
    Say(Text(CliText::kBackupFolderUnusable, language_,
             {DisplayPath(folder), Text(CliText::kReasonPathTooLong, language_)}),
        "error");
    return false;
  }
  // Read, change and write back the request, so that its other fields are kept.
  PortRecord record = state_.Request();
  record.backup_folder = folder;
  state_.SetRequest(record);
  service_->config().ITEM_NVFILE_PATH = folder;
  return true;
}

// At least one look is always made, even with 0 seconds. The wait counts from the session's start,
// as ElapsedMs does, not from this call.
std::optional<int32_t> Session::WaitForPort(int seconds) {
  const uint64_t wait_ms = static_cast<uint64_t>(seconds) * 1000;
  for (;;) {
    int32_t port = 0;
    if (port_choice_) {
      if (const std::optional<PortInfo> chosen = LookForChosenPort()) {
        // A chosen entry whose node is missing or not serial ends the wait with its error at once.
        if (SayStalePort(*chosen)) return std::nullopt;
        port = ComNumberSuffix(chosen->name);
        state_.SetRequestPort(port);
        return port;
      }
    } else if (FindDiagPort(service_->ports(), port)) {
      state_.SetRequestPort(port);
      return port;
    }
    if (ElapsedMs() >= wait_ms) break;
    clock_.Pause(kPortPollMs);
    // The console gets the elapsed time between looks.
    console_->Tick(ElapsedMs());
  }
  if (port_choice_) {
    // A path that is no port at all says so; otherwise the port is simply not there.
    if (!port_choice_->path.empty()) {
      const PortNode node = ExaminePortNode(port_choice_->path);
      // The user's text serves as the name, so the error shows the port as it was given.
      if (SayStalePort(PortInfo{options_.port, port_choice_->path, node})) return std::nullopt;
    }
    Say(Text(CliText::kPortNotPresent, language_, {options_.port}), "error");
    return std::nullopt;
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
    // Another holder is only a warning: the port is open and the run goes on.
    if (!others.empty()) {
      Say(Text(CliText::kPortShared, language_, {port_name, device_path}), "warning");
      SayHolders(others);
    }
    return true;
  }
  SayOpenFailure(com, device_path);
  return false;
}

void Session::SayOpenFailure(int32_t com, const std::string& device_path) {
  const std::string port_name = Format("COM%d", com);
  // The OS error of the failed open comes from the request channel's port.
  const OsError error = service_->Channel(state_.Request().channel).packet().port().LastOsError();
  switch (ClassifyOpenFailure(device_path, error)) {
    case PortProblem::kNoSuchDevice:
      Say(Text(CliText::kPortNoSuchDevice, language_, {port_name, device_path}), "error");
      return;
    case PortProblem::kNotSerial:
      Say(Text(CliText::kPortNotSerial, language_, {port_name, device_path}), "error");
      return;
    case PortProblem::kPermissionDenied: {
      const DeviceNodeAccess access =
          MakeSystemSetupProbe(SystemProcessFolder())->ExamineDeviceNode(device_path);
      // "?" stands in the messages when the node's group could not be found.
      const std::string group = access.group.empty() ? std::string("?") : access.group;
      Say(Text(CliText::kPortPermissionDenied, language_, {port_name, device_path, group}),
          "error");
      Say(Text(CliText::kPortPermissionHint, language_, {group}), "error");
      return;
    }
    case PortProblem::kBusy:
      Say(Text(CliText::kPortBusy, language_, {port_name, device_path}), "error");
      // Only programs that hold this very device node; never this program itself.
      SayHolders(OtherPortHolders(device_path));
      return;
    case PortProblem::kUnknown:
      Say(Text(CliText::kPortOpenFailed, language_, {port_name, device_path, error.Describe()}),
          "error");
      return;
  }
}

bool Session::SayStalePort(const PortInfo& port) {
  // The port is shown as COMn when its name carries a number, otherwise by its raw name.
  const std::string port_name =
      ComNumberSuffix(port.name) != 0 ? Format("COM%d", ComNumberSuffix(port.name)) : port.name;
  switch (port.node) {
    case PortNode::kMissing:
      Say(Text(CliText::kPortNoSuchDevice, language_, {port_name, port.device_path}), "error");
      return true;
    case PortNode::kNotSerial:
      Say(Text(CliText::kPortNotSerial, language_, {port_name, port.device_path}), "error");
      return true;
    case PortNode::kSerialDevice:
      // A serial device is fine: false lets the caller use it.
      break;
  }
  return false;
}

std::optional<PortInfo> Session::LookForChosenPort() {
  std::vector<PortInfo> ports;
  // The system's full list is searched here, not the service's wrapped one.
  if (!SystemPortList().Enumerate(ports)) return std::nullopt;
  return FindChosenPort(ports, *port_choice_);
}

std::string Session::DevicePathOf(int32_t com) {
  std::vector<PortInfo> ports;
  // When a port is chosen this is the chosen list. The result is empty when the listing fails or
  // no entry has the number.
  if (service_->ports().Enumerate(ports)) {
    // A stale entry may carry the number of the live port: the live one was opened.
    std::string stale;
    for (const PortInfo& port : ports) {
      if (ComNumberSuffix(port.name) != com) continue;
      if (IsLivePort(port)) return port.device_path;
      if (stale.empty()) stale = port.device_path;
    }
    return stale;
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
  // The console takes the report first, then the JSON output, then the model.
  console_->Take(report, ElapsedMs());
  if (options_.json) PrintJson(report);
  model_->HandleReport(report);
}

void Session::PrintJson(const ReportRecord& report) {
  // One report may give several JSON events or none.
  for (const nlohmann::json& event : events_->FromReport(report, Place(report.channel))) {
    console_->JsonLine(JsonEvents::Dump(event));
  }
}

EventPlace Session::Place(int32_t channel) {
  // Each event is stamped with the channel, the requested port, the IMEI, the wall time and the
  // elapsed time.
  return EventPlace{.channel = channel,
                    .port = state_.Request().port,
                    .imei = state_.DeviceImei(),
                    .time = clock_.WallTime(),
                    .elapsed_ms = ElapsedMs()};
}

void Session::Say(std::string_view text, std::string_view json_kind) {
  // In JSON mode every message is a JSON line tagged with its kind, and nothing is printed as
  // text.
  if (options_.json) {
    const EventPlace place = Place(state_.Request().channel);
    console_->JsonLine(JsonEvents::Dump(events_->Message(json_kind, text, place)));
  } else if (IsProblemKind(json_kind)) {
    console_->ErrorLine(text);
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
  // The summary lines are printed only when the operation ran.
  if (ran) {
    for (const std::string& line : console_->Summary().Lines(language_, result.old_version,
                                                             result.new_version, ElapsedMs())) {
      console_->Line(line);
    }
  }
  // A failure's verdict, its reason and what to do next are errors: they go to stderr.
  const bool failed = result.exit_status != kExitSuccess;
  if (!result.text.empty()) failed ? console_->ErrorLine(result.text) : console_->Line(result.text);
  if (!result.reason.empty()) console_->ErrorLine(result.reason);
  for (const std::string& step : result.next_steps)
    failed ? console_->ErrorLine(step) : console_->Line(step);
}

uint32_t Session::ElapsedMs() {
  // Measured from the session's construction.
  return tandor::ElapsedMs(started_ms_, clock_.TickCount());
}

void Session::StateChanged() {
  DialogState state = model_->state();
  // The status line is written in the command line's own words before the state is drawn.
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
  // The mutex keeps lines from different calls whole, and the flush puts each line in the file at
  // once.
  std::lock_guard lock(log_mutex_);
  log_ << text << '\n';
  log_.flush();
}

}  // namespace tandor::cli
