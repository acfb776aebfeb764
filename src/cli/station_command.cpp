// station: upgrades every device as it is plugged in, until Ctrl-C, and appends one JSON line per
// device to a results file (time, identity, old and new firmware, result, duration, backup
// folder). Ctrl-C starts no new upgrade and waits for the running ones to reach their end.
#include <CLI/CLI.hpp>

#include <atomic>
#include <csignal>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "app/station.h"
#include "cli/all_devices_command.h"
#include "cli/all_devices_display.h"
#include "cli/command.h"
#include "cli/exit_codes.h"
#include "cli/station_texts.h"
#include "config/path_text.h"
#include "package/backup_manifest.h"
#include "platform/console.h"

namespace tandor::cli {

namespace {

constexpr char kDefaultResults[] = "station-results.jsonl";

// Set by Ctrl-C (and a termination request); a lock-free atomic may be stored from a handler.
std::atomic<bool> stop_requested{false};
// The handler below stores the flag while the program may be in any state, so the build fails on a
// platform where this atomic would need a lock.
static_assert(std::atomic<bool>::is_always_lock_free);

// Has C linkage so it can be given to std::signal. It only sets the flag: the station is handed
// the flag and decides when to stop.
extern "C" void RequestStop(int) {
  stop_requested.store(true);
}

// Prints each device's result and appends its record to the results file.
class StationResults final : public StationListener {
 public:
  // Keeps references to the display and the clock, so both must outlive it. In Execute they are
  // locals declared before it.
  StationResults(FleetDisplay& display, Clock& clock, const std::string& file)
      : display_(display), clock_(clock), file_(file) {}

  // Appending keeps the lines of earlier runs. Binary mode writes '\n' as it is, with no CRLF
  // translation, so every line of the file ends alike.
  bool Open() {
    out_.open(PathFromText(file_), std::ios::app | std::ios::binary);
    return out_.is_open();
  }

  void DeviceFinished(const DeviceOutcome& outcome) override {
    // Reuses the display's own JSON of the outcome, parses it back, drops "kind" and adds "time".
    // A record thus carries the display's fields plus the wall-clock time as UTC text.
    nlohmann::json record = nlohmann::json::parse(FleetDisplay::OutcomeJson(outcome, "station"));
    record.erase("kind");
    record["time"] = UtcTimeText(clock_.WallTime());
    // dump(-1) keeps the record on one line, as a JSON-lines file needs. The replace handler
    // writes invalid UTF-8 as U+FFFD instead of throwing. The flush writes each record out before
    // the next device.
    out_ << record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    out_.flush();
    // A failed write is printed as an error, but the station goes on upgrading.
    if (!out_) {
      display_.Say(Text(FleetText::kResultsUnwritable, display_.language(), {file_}), "error");
    }
    // The duration is whole seconds, truncated: 2999 ms prints as "2".
    display_.Say(Text(FleetText::kStationDone, display_.language(),
                      {"COM" + std::to_string(outcome.port), outcome.identity,
                       display_.ResultWords(outcome), std::to_string(outcome.duration_ms / 1000)}),
                 "device-result");
    // The reason is printed only for an outcome that did not succeed and has one.
    if (!outcome.reason.empty() && outcome.result != RESULT_SUCCESS) {
      display_.Say(outcome.reason, "reason");
    }
  }

  void DeviceAlreadyDone(const DeviceOutcome& outcome) override {
    display_.Say(Text(FleetText::kStationSeenDone, display_.language(),
                      {"COM" + std::to_string(outcome.port), outcome.identity}),
                 "device-done");
  }

  void Stopping(size_t running) override {
    display_.Say(Text(FleetText::kStationStopping, display_.language(), {std::to_string(running)}),
                 "stopping");
  }

 private:
  FleetDisplay& display_;
  Clock& clock_;
  std::string file_;
  std::ofstream out_;
};

class StationCommand final : public Command {
 public:
  const char* Name() const override { return "station"; }
  const char* Summary() const override {
    return "Upgrade every device as it is plugged in, until Ctrl-C";
  }
  void Declare(CLI::App& command) override {
    command
        .add_option("--results", results_,
                    "Append one JSON line per device to FILE (default: " +
                        std::string(kDefaultResults) + ")")
        ->option_text("FILE");
  }
  int Execute(const CommandOptions& options) override;

 private:
  // Starts as the default name; --results overwrites it when given.
  std::string results_ = kDefaultResults;
};

// Opening the results file before any device is touched means an unwritable file ends the command
// with the usage status before anything is upgraded. Once Run returns after a stop, the command
// exits with success whatever the devices' results were.
int StationCommand::Execute(const CommandOptions& options) {
  Session session(options);
  if (!session.Start()) return kExitFailed;
  FleetDisplay display(options.json, false, session.language(), session.clock());
  StationResults results(display, session.clock(), results_);
  if (!results.Open()) {
    display.Say(Text(FleetText::kResultsUnwritable, session.language(), {results_}), "error");
    return kExitUsage;
  }
  const FleetEnvironment environment = FleetOf(session);
  Station station(environment, display, results);
  // Cleared so that Run starts with no stop pending. The handlers are installed only after
  // everything that can fail has succeeded.
  stop_requested.store(false);
  std::signal(SIGINT, RequestStop);
  std::signal(SIGTERM, RequestStop);
  display.Say(Text(FleetText::kStationReady, session.language(), {DisplayPath(results_)}), "ready");
  station.Run(stop_requested);
  display.Say(Text(FleetText::kStationStopped, session.language()), "stopped");
  return kExitSuccess;
}

}  // namespace

std::unique_ptr<Command> MakeStationCommand() {
  return std::make_unique<StationCommand>();
}

}  // namespace tandor::cli
