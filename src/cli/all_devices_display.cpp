/*
 * FleetDisplay turns the reports sent from each device's thread into output, with one mutex
 * keeping lines from different threads apart. In text mode each slot keeps a Shown line, which is
 * rebuilt only when its phase words or its tenth of progress change. A terminal gets the whole
 * block redrawn in place; other output gets the changed line appended. In JSON mode each slot owns
 * a JsonEvents, made at its first report and kept to the end, so its result event sees what its
 * reports gathered. Say adds messages for the whole run, and Results closes the run.
 */
#include "cli/all_devices_display.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <utility>

#include "cli/result_exit_status.h"
#include "cli/session.h"
#include "platform/text_format.h"

namespace tandor::cli {

namespace {

// The progress the dialog gives the backup (up to here) and the images (up to kImagesEnd).
constexpr int32_t kBackupEnd = 20;
// Upgrade progress reads as three stages: up to 20 percent is the backup, 21 to 90 the images, and
// above that the restore; 55 percent shows the image words.
constexpr int32_t kImagesEnd = 90;
// Text lines advance in steps of ten percent: 37 and 39 both give tenth 3, so the second prints
// nothing new.
constexpr int32_t kTenth = 10;

std::string Dump(const nlohmann::json& object) {
  return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Each line is flushed at once, so a pipe or file gets it without waiting for stdout's buffer to
// fill.
void PrintLine(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace

// Named phases map to fixed texts; any phase other than upgrade is shown just as the service gave
// it.
std::string FleetDisplay::PhaseWords(const DeviceSnapshot& device) const {
  if (device.phase == "identify") return std::string(Text(FleetText::kPhaseIdentify, language_));
  if (device.phase == "done") return std::string(Text(FleetText::kPhaseDone, language_));
  if (device.phase == "failed") return std::string(Text(FleetText::kPhaseFailed, language_));
  if (device.phase == "skipped") return std::string(Text(FleetText::kPhaseSkipped, language_));
  if (device.phase != "upgrade") return device.phase;  // a hint of the service
  if (device.percent <= kBackupEnd) return std::string(Text(FleetText::kPhaseBackup, language_));
  if (device.percent <= kImagesEnd) return std::string(Text(FleetText::kPhaseImages, language_));
  return std::string(Text(FleetText::kPhaseRestore, language_));
}

std::string FleetDisplay::DeviceLine(const DeviceSnapshot& device) const {
  return Format("COM%-4d %-22s %-22s %3d%%", device.port, device.identity.c_str(),
                PhaseWords(device).c_str(), device.percent);
}

void FleetDisplay::OnReport(const DeviceSnapshot& device, const ReportRecord& report) {
  std::lock_guard guard(lock_);
  if (json_) {
    PrintJson(device, report);
    return;
  }
  // A slot seen for the first time starts at tenth -1, which no percent matches, so its first
  // report is always shown and adds one line to the block.
  Shown& shown = shown_[device.slot];
  const std::string phase = PhaseWords(device);
  const int32_t tenth = device.percent / kTenth;
  // Example: 42 then 48 percent in the same phase share tenth 4, so the second report is dropped;
  // 50 percent is shown, as is any change of phase words.
  if (phase == shown.phase && tenth == shown.tenth) return;
  shown.phase = phase;
  shown.tenth = tenth;
  shown.line = DeviceLine(device);
  if (terminal_) {
    Redraw();
  } else {
    PrintLine(shown.line);
  }
}

void FleetDisplay::Redraw() {
  // Back to the first line of the block, then every line cleared and written again.
  if (drawn_lines_ > 0) std::printf("\x1b[%zuA", drawn_lines_);
  for (const auto& [slot, shown] : shown_)
    std::printf("\r\x1b[2K%s\n", shown.line.c_str());
  // shown_ never loses an entry, so the next Redraw climbs exactly over the lines written here; a
  // slot added meanwhile makes the block one line longer at the bottom.
  drawn_lines_ = shown_.size();
  std::fflush(stdout);
}

EventPlace FleetDisplay::Place(int slot, int32_t port, std::string imei) {
  return EventPlace{.channel = slot,
                    .port = port,
                    .imei = std::move(imei),
                    .time = clock_.WallTime(),
                    .elapsed_ms = ElapsedMs(started_ms_, clock_.TickCount())};
}

JsonEvents& FleetDisplay::EventsOf(int slot) {
  std::unique_ptr<JsonEvents>& events = events_[slot];
  if (!events) events = std::make_unique<JsonEvents>(language_);
  return *events;
}

void FleetDisplay::PrintJson(const DeviceSnapshot& device, const ReportRecord& report) {
  const EventPlace place = Place(device.slot, device.port, device.imei);
  for (const nlohmann::json& event : EventsOf(device.slot).FromReport(report, place))
    PrintLine(JsonEvents::Dump(event));
}

// A JSON message belongs to the run rather than a device, so it uses a fresh JsonEvents and a
// place with channel 0, port 0 and no IMEI.
void FleetDisplay::Say(std::string_view text, std::string_view json_kind) {
  std::lock_guard guard(lock_);
  if (!json_) {
    PrintLine(std::string(text));
    return;
  }
  JsonEvents run_events(language_);
  PrintLine(JsonEvents::Dump(run_events.Message(json_kind, text, Place(0, 0, {}))));
}

// already_done is checked before the result code, so a device found already upgraded never reads
// as a failure.
std::string FleetDisplay::ResultWords(const DeviceOutcome& outcome) const {
  if (outcome.already_done) return std::string(Text(FleetText::kAlreadyDone, language_));
  if (outcome.result == RESULT_SUCCESS) return std::string(Text(FleetText::kUpgraded, language_));
  return Text(FleetText::kFailedStatus, language_,
              {std::to_string(ExitStatusOfResult(outcome.result))});
}

// Static, so it takes no lock and uses no per-slot events; duration_ms becomes seconds with a
// fraction, so 83500 gives 83.5.
std::string FleetDisplay::OutcomeJson(const DeviceOutcome& outcome, std::string_view kind) {
  const nlohmann::json object = {{"kind", kind},
                                 {"channel", outcome.slot},
                                 {"port", outcome.port},
                                 {"identity", outcome.identity},
                                 {"imei", outcome.imei},
                                 {"old_firmware", outcome.old_firmware},
                                 {"new_firmware", outcome.new_firmware},
                                 {"result", outcome.already_done               ? "done"
                                            : outcome.result == RESULT_SUCCESS ? "upgraded"
                                                                               : "failed"},
                                 {"status", ExitStatusOfResult(outcome.result)},
                                 {"reason", outcome.reason},
                                 {"duration_s", static_cast<double>(outcome.duration_ms) / 1000.0},
                                 {"backup_folder", outcome.backup_folder},
                                 {"backup_kept", outcome.backup_kept}};
  return Dump(object);
}

std::string FleetDisplay::ResultJson(const DeviceOutcome& outcome) {
  EventResult result;
  result.code = ExitStatusOfResult(outcome.result);
  result.exit_status = result.code;
  result.text = ResultWords(outcome);
  result.reason = outcome.reason;
  if (outcome.backup_kept) result.kept_backup = outcome.backup_folder;
  result.old_version = outcome.old_firmware;
  result.new_version = outcome.new_firmware;
  const EventPlace place = Place(outcome.slot, outcome.port, outcome.imei);
  return JsonEvents::Dump(EventsOf(outcome.slot).Result(result, place));
}

void FleetDisplay::Results(const std::vector<DeviceOutcome>& outcomes) {
  std::lock_guard guard(lock_);
  if (json_) {
    for (const DeviceOutcome& outcome : outcomes)
      PrintLine(ResultJson(outcome));
    return;
  }
  PrintLine("");
  PrintLine(std::string(Text(FleetText::kTableHeader, language_)));
  // Only RESULT_SUCCESS is counted; the summary then reads, for example, 3 of 4.
  size_t upgraded = 0;
  for (const DeviceOutcome& outcome : outcomes) {
    if (outcome.result == RESULT_SUCCESS) ++upgraded;
    // The duration is cut to whole seconds, so 83500 ms shows as 83s; the last column names the
    // backup folder only when it was kept, and a dash otherwise.
    PrintLine(Format("COM%-4d %-22s %-22s %5us  %s", outcome.port, outcome.identity.c_str(),
                     ResultWords(outcome).c_str(),
                     static_cast<unsigned>(outcome.duration_ms / 1000),
                     outcome.backup_kept ? DisplayPath(outcome.backup_folder).c_str() : "-"));
    if (outcome.result != RESULT_SUCCESS && !outcome.reason.empty()) {
      PrintLine("        " + outcome.reason);
    }
  }
  PrintLine(Text(FleetText::kSummary, language_,
                 {std::to_string(upgraded), std::to_string(outcomes.size())}));
}

}  // namespace tandor::cli
