#include "cli/all_devices_display.h"

#include <nlohmann/json.hpp>

#include <cstdio>

#include "app/ui_strings.h"
#include "cli/result_exit_status.h"
#include "cli/session.h"
#include "platform/text_format.h"

namespace tandor::cli {

namespace {

// The progress the dialog gives the backup (up to here) and the images (up to kImagesEnd).
constexpr int32_t kBackupEnd = 20;
constexpr int32_t kImagesEnd = 90;
constexpr int32_t kTenth = 10;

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

std::string Dump(const nlohmann::json& object) {
  return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void PrintLine(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace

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
  Shown& shown = shown_[device.slot];
  const std::string phase = PhaseWords(device);
  const int32_t tenth = device.percent / kTenth;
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
  drawn_lines_ = shown_.size();
  std::fflush(stdout);
}

void FleetDisplay::PrintJson(const DeviceSnapshot& device, const ReportRecord& report) {
  nlohmann::json object = {{"kind", KindName(report.kind)},
                           {"channel", device.slot},
                           {"port", device.port},
                           {"identity", device.identity}};
  switch (report.kind) {
    case ReportKind::kProgress:
      object["percent"] = report.value;
      break;
    case ReportKind::kResult:
      object["code"] = report.value;
      object["text"] = PairText(ResultTextId(report.value), language_);
      break;
    case ReportKind::kDevice:
      object["device_port"] = report.port ? report.port->port : 0;
      break;
    default:
      object["text"] = report.text;
      break;
  }
  PrintLine(Dump(object));
}

void FleetDisplay::Say(std::string_view text, std::string_view json_kind) {
  std::lock_guard guard(lock_);
  PrintLine(json_ ? Dump({{"kind", json_kind}, {"text", text}}) : std::string(text));
}

std::string FleetDisplay::ResultWords(const DeviceOutcome& outcome) const {
  if (outcome.already_done) return std::string(Text(FleetText::kAlreadyDone, language_));
  if (outcome.result == RESULT_SUCCESS) return std::string(Text(FleetText::kUpgraded, language_));
  return Text(FleetText::kFailedStatus, language_,
              {std::to_string(ExitStatusOfResult(outcome.result))});
}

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

void FleetDisplay::Results(const std::vector<DeviceOutcome>& outcomes) {
  std::lock_guard guard(lock_);
  if (json_) {
    for (const DeviceOutcome& outcome : outcomes)
      PrintLine(OutcomeJson(outcome, "device-result"));
    return;
  }
  PrintLine("");
  PrintLine(std::string(Text(FleetText::kTableHeader, language_)));
  size_t upgraded = 0;
  for (const DeviceOutcome& outcome : outcomes) {
    if (outcome.result == RESULT_SUCCESS) ++upgraded;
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
