// The events of --json: one JSON object per line for each change an operation reports (a whole
// percent, a step, an image started or written, the device's data counted, a log line, the device
// seen or gone), for each message of the command, and one result object at the end. Every object
// carries the schema's version, its type, the time, the channel and the port; the schema is
// doc/events.schema.json and the README's "JSON events" describes it. Reports that change nothing
// (the same percent again, the device watcher's look that finds what it found before) give no
// object. Safe to call from several threads.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/run_summary.h"
#include "service/report.h"

namespace tandor::cli {

// The version of the events' schema: raised whenever a field changes its meaning or goes away
// (a new optional field leaves it).
inline constexpr int kEventSchemaVersion = 1;

// Where and when an event happens.
struct EventPlace {
  int32_t channel = 0;
  int32_t port = 0;  // the COM number; 0: none known
  std::string imei;  // the device's, as far as known
  std::chrono::system_clock::time_point time;
  uint32_t elapsed_ms = 0;  // since the command started
};

// The end of a command: the result the dialog would show, with what to do after a failure.
struct EventResult {
  int32_t code = 0;  // a result code of REPORT_RESULT
  int exit_status = 0;
  std::string text;    // the verdict
  std::string reason;  // why it failed, where known
  std::vector<std::string> next_steps;
  std::string kept_backup;  // the folder that keeps the device's data after a failure
  std::string old_version;
  std::string new_version;
};

class JsonEvents {
 public:
  explicit JsonEvents(uint8_t language) : language_(language) {}

  // The objects a report gives (none, one, or a step and its first image).
  std::vector<nlohmann::json> FromReport(const ReportRecord& report, const EventPlace& place);
  // A message of the command: `kind` says what it is about ("error", "warning", "hint", ...).
  nlohmann::json Message(std::string_view kind, std::string_view text, const EventPlace& place);
  // The last object: the result, with what the operation did.
  nlohmann::json Result(const EventResult& result, const EventPlace& place);

  // One line of JSON; text that is not UTF-8 is replaced, never a reason to fail.
  static std::string Dump(const nlohmann::json& object);

 private:
  nlohmann::json Event(std::string_view type, const EventPlace& place) const;
  void Log(const ReportRecord& report, std::string_view level, const EventPlace& place,
           std::vector<nlohmann::json>& events) const;
  void Device(const ReportRecord& report, EventPlace place, std::vector<nlohmann::json>& events);
  nlohmann::json Progress(const EventPlace& place) const;

  uint8_t language_;
  std::mutex mutex_;
  RunSummary summary_;
  // The device as the last event showed it: its port text ("COM7") and version.
  std::string shown_port_;
  std::string shown_version_;
  // The watcher reports the version just before the port of the same look.
  std::string pending_version_;
};

// The service's fixed texts in Chinese in the user's language; nothing for any other text.
std::optional<std::string> TranslatedServiceText(std::string_view text, uint8_t language);

}  // namespace tandor::cli
