// What every command of tandor-update runs on: the program's clock, ports and launcher, the
// download service and the application state, start-up into the work folder, the dialog model
// drawn on the console, the trace (-v, --log) and the JSON output. One per run of the program.
#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/app_state.h"
#include "app/application.h"
#include "app/dialog_model.h"
#include "cli/command_options.h"
#include "cli/console.h"
#include "cli/json_events.h"
#include "cli/link_trace_file.h"
#include "cli/port_choice.h"
#include "platform/debug_out.h"
#include "platform/port_holders.h"
#include "platform/single_instance.h"
#include "service/download_service.h"

namespace tandor::cli {

class Session final : public ReportSink, private DialogView, private DebugOutCopy {
 public:
  explicit Session(const CommandOptions& options);
  ~Session() override;

  // The one-instance check and start-up into the work folder (the package unpacked, download.xml
  // rewritten and loaded). false: the reason is printed.
  bool Start();
  // Makes `folder` (a text of FolderText) the backup and NV folder of the run (backup and
  // restore). The caller creates it: a restore must not make a folder that holds nothing.
  // false: the reason is printed.
  bool UseBackupFolder(const std::string& folder);

  // Looks for the device's port every half second for up to `seconds` (0: one look): the port
  // --port names, else the device's by its name. Its COM number, also stored in the request
  // record; nullopt (and why printed) when none was seen, or when the named port is a stale
  // entry (no such device, not a serial device), which waiting does not mend.
  std::optional<int32_t> WaitForPort(int seconds);
  // Opens the device's port on channel 0; when it cannot be opened, prints why as it is: no such
  // device, not a serial device, permission denied (and what gives access), or held by another
  // program (which, and how to free it).
  bool OpenPort(int32_t com);
  // The problem of a listed port that is a stale entry, printed; false when it is live.
  bool SayStalePort(const PortInfo& port);

  // ReportSink: every report of the workers and the service.
  void Deliver(const ReportRecord& report) override;

  uint8_t language() const { return language_; }
  const CommandOptions& options() const { return options_; }
  CDownloadService& service() { return *service_; }
  AppState& state() { return state_; }
  DialogModel& model() { return *model_; }
  Application& application() { return *application_; }
  Console& console() { return *console_; }
  Clock& clock() { return clock_; }
  // Milliseconds since the session began.
  uint32_t ElapsedMs();
  // A line of text (text mode) and its JSON object (JSON mode). In text mode, errors, warnings
  // and the advice after a failure (json_kind "error", "failed", "warning", "reason", "hint") go
  // to stderr, everything else to stdout.
  void Say(std::string_view text, std::string_view json_kind);
  // How the command ends: in text mode the summary of what the operation did (when `ran`), the
  // verdict, the reason and the next steps; in JSON mode the result object.
  void SayResult(const EventResult& result, bool ran);

 private:
  // DialogView
  void StateChanged() override;
  void ShowMessage(std::string_view text) override;
  void DebugOutput(std::string_view text) override;
  void Pause(uint32_t ms) override;
  void CloseWindow() override {}
  // DebugOutCopy: the --log file.
  void Write(std::string_view text) override;

  void PrintJson(const ReportRecord& report);
  // Where and when an event of `channel` happens.
  EventPlace Place(int32_t channel);
  // The device path behind COM `com` in the port list (empty where the system gives none).
  std::string DevicePathOf(int32_t com);
  // The programs that hold the port, and how to free it.
  void SayHolders(const std::vector<PortHolder>& holders);
  // Why the port COM `com` at `device_path` could not be opened.
  void SayOpenFailure(int32_t com, const std::string& device_path);
  // The --port choice: a look at the list for the named port. nullopt while it is not listed.
  std::optional<PortInfo> LookForChosenPort();

  CommandOptions options_;
  uint8_t language_;
  Clock& clock_;
  uint32_t started_ms_;
  AppState state_;
  std::optional<PortChoice> port_choice_;
  std::unique_ptr<ChosenPortList> chosen_ports_;
  std::unique_ptr<LinkTraceFile> link_trace_;
  std::unique_ptr<CDownloadService> service_;
  std::unique_ptr<Console> console_;
  std::unique_ptr<JsonEvents> events_;
  std::unique_ptr<Application> application_;
  std::unique_ptr<DialogModel> model_;
  std::unique_ptr<SingleInstance> instance_;
  std::ofstream log_;
  std::mutex log_mutex_;
};

// A folder text as the system forms paths from it: absolute, ending with the separator.
std::string FolderText(const std::string& folder);

// A path text of the system as the user's shell would write it.
std::string DisplayPath(const std::string& path_text);

}  // namespace tandor::cli
