/*
 * Turns the service's reports into --json event objects. FromReport decides what each kind of
 * report gives. It feeds the RunSummary, whose answer decides whether a progress or step report
 * gives an object, and it tracks the device last shown, so a repeated watcher look gives nothing.
 * Log translates the service's fixed Chinese texts. Result closes with the summary's totals.
 * FromReport and Result hold the mutex while the private helpers they call change the summary and
 * the shown device.
 */
#include "cli/json_events.h"

#include <cstdio>

#include "cli/cli_texts.h"
#include "package/backup_manifest.h"
#include "platform/text_format.h"

namespace tandor::cli {

namespace {

using json = nlohmann::json;

// One fixed Chinese service text and the message that replaces it.
struct ServiceText {
  std::string_view chinese;
  CliText text;
};

// The service's fixed log and hint texts in Chinese (the message table's keys have texts of their
// own). The texts it formats with numbers stay as they are.
constexpr ServiceText kServiceTexts[] = {
    {"恢复nv失败，重新恢复!", CliText::kLogNvRestoreAgain},
    {"备份WIFI地址失败！", CliText::kLogWifiMacBackupFailed},
    {"板侧备份NV成功", CliText::kLogDeviceNvBackupDone},
    {"还原SSID失败！", CliText::kLogSsidRestoreFailed},
    {"还原WIFI密码失败！", CliText::kLogWifiPasswordRestoreFailed},
    {"还原WIFI地址失败！", CliText::kLogWifiMacRestoreFailed},
    {"pc还原wifi校准文件失败!", CliText::kLogCalFilesRestoreFailed},
    {"pc还原wifi校准文件ok!", CliText::kLogCalFilesRestored},
    {"板侧操作NV时写Flash错误", CliText::kLogDeviceFlashWriteFailed},
    {"板侧不支持自动备份还原NV功能!", CliText::kLogDeviceBackupUnsupported},
};

// The texts of the message keys that end a step, for a message table without them (the keys
// that start a step have the step's text).
std::optional<std::string> KeyText(std::string_view key, uint8_t language) {
  // Only the two keys that end a backup and a restore have a text here; for any other key Log
  // falls back to the key itself.
  if (key == "ID_SUCCESS_BACKUPNV") return std::string(Text(CliText::kLogDataSaved, language));
  if (key == "ID_SUCCESS_RESTORENV") return std::string(Text(CliText::kLogDataBack, language));
  return std::nullopt;
}

std::string_view DataStepName(DataStep step) {
  switch (step) {
    case DataStep::kSaved:
      return "saved";
    case DataStep::kLoaded:
      return "loaded";
    case DataStep::kRestored:
      return "restored";
  }
  // Reached only for a value outside the enum, which is then reported as saved.
  return "saved";
}

// The counts appear for every step, the folder only when one is known, and the verification fields
// only for a restore.
json DataObject(const DataReport& data) {
  json object = {{"step", DataStepName(data.step)},
                 {"nv_items", data.nv_items},
                 {"efs_files", data.efs_files},
                 {"cal_files", data.cal_files}};
  if (!data.folder.empty()) object["folder"] = FolderShown(data.folder);
  if (data.step == DataStep::kRestored) {
    object["nv_verified"] = data.nv_verified;
    object["nv_left"] = data.nv_left;
    object["cal_restored_by_device"] = data.cal_restored_by_device;
  }
  return object;
}

// substr stops at the text's end, so a text shorter than the prefix does not match.
bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

// Whole texts are compared, so a text that differs in any character, such as one with a number
// filled in, is not translated.
std::optional<std::string> TranslatedServiceText(std::string_view text, uint8_t language) {
  for (const ServiceText& row : kServiceTexts) {
    if (row.chinese == text) return std::string(Text(row.text, language));
  }
  return std::nullopt;
}

std::vector<json> JsonEvents::FromReport(const ReportRecord& report, const EventPlace& place) {
  // The lock is held for the whole report, so the summary and the shown device change together
  // with the objects made from them.
  std::lock_guard lock(mutex_);
  std::vector<json> events;
  switch (report.kind) {
    case ReportKind::kProgress:
      // A progress report gives an object only when the summary takes it as a change.
      if (summary_.Take(report, place.elapsed_ms)) events.push_back(Progress(place));
      break;
    case ReportKind::kHint: {
      const Phase phase = PhaseOfKey(report.key);
      // A hint whose key names no step is a log line, at level error for keys that start with
      // ID_ERROR_.
      if (phase == Phase::kNone) {
        Log(report, StartsWith(report.key, "ID_ERROR_") ? "error" : "hint", place, events);
      } else if (summary_.Take(report, place.elapsed_ms)) {
        json event = Event("phase", place);
        event["phase"] = PhaseName(phase);
        event["text"] = PhaseText(phase, language_);
        event["key"] = report.key;
        events.push_back(event);
      }
      break;
    }
    case ReportKind::kLog:
    case ReportKind::kText:
    case ReportKind::kTrace:
      Log(report, StartsWith(report.key, "ID_ERROR_") ? "error" : "info", place, events);
      break;
    case ReportKind::kImage: {
      if (!report.image) break;
      // Read before Take, so it tells the summary's step before this image. When the summary was
      // not yet in the image step, a phase object goes out ahead of the image object.
      const bool first = summary_.phase() != Phase::kImages;
      summary_.Take(report, place.elapsed_ms);
      if (first) {
        json event = Event("phase", place);
        event["phase"] = PhaseName(Phase::kImages);
        event["text"] = PhaseText(Phase::kImages, language_);
        events.push_back(event);
      }
      const ImageReport& image = *report.image;
      json event = Event("image", place);
      event["name"] = image.name;
      event["state"] = image.written ? "written" : "writing";
      // The report counts images from zero and the event counts them from one: index 2 gives
      // number 3.
      event["number"] = image.index + 1;
      event["count"] = image.count;
      event["bytes"] = image.bytes;
      event["bytes_before"] = image.bytes_before;
      event["list_bytes"] = image.list_bytes;
      events.push_back(event);
      break;
    }
    case ReportKind::kData:
      // A data report without its payload gives nothing, as an image report without its image does
      // above.
      if (!report.data) break;
      summary_.Take(report, place.elapsed_ms);
      events.push_back(Event("data", place));
      events.back().update(DataObject(*report.data));
      break;
    case ReportKind::kVersion:
      // The version gives no object by itself; it waits for the port report of the same look,
      // which Device compares it with.
      pending_version_ = report.text;
      break;
    case ReportKind::kPort:
    case ReportKind::kDevice:
      Device(report, place, events);
      break;
    case ReportKind::kResult:
      // The command ends with the result object, which says what it did about the result.
      break;
  }
  // Holds zero objects when nothing changed, one for most reports, and two for the first image of
  // the image step.
  return events;
}

void JsonEvents::Log(const ReportRecord& report, std::string_view level, const EventPlace& place,
                     std::vector<json>& events) const {
  // A key without a text in the message table is still named; a text of nothing says nothing.
  if (report.text.empty() && report.key.empty()) return;
  json event = Event("log", place);
  event["level"] = level;
  if (!report.key.empty()) event["key"] = report.key;
  // The text is chosen in this order: a translated service text, with the Chinese kept as
  // original; otherwise the text as given; with no text, the key's closing text or else the key
  // itself.
  if (const auto translated = TranslatedServiceText(report.text, language_)) {
    event["text"] = *translated;
    event["original"] = report.text;
  } else if (!report.text.empty()) {
    event["text"] = report.text;
  } else {
    event["text"] = KeyText(report.key, language_).value_or(report.key);
  }
  events.push_back(event);
}

// Handles two kinds of report: a device report after the service reopened a port, and the
// watcher's port report, whose text is the port ("COM7") or empty when no device is seen.
void JsonEvents::Device(const ReportRecord& report, EventPlace place, std::vector<json>& events) {
  if (report.kind == ReportKind::kDevice) {
    // The device came back on a port after it re-enumerated.
    // The service reports it after each of its steps that reopened the port: only a new port is
    // a change.
    if (!report.port || Format("COM%d", report.port->port) == shown_port_) return;
    // `place` is a copy, so the port set here changes only this event.
    place.port = report.port->port;
    shown_port_ = Format("COM%d", place.port);
    json event = Event("device", place);
    event["present"] = true;
    event["returned"] = true;
    events.push_back(event);
    return;
  }
  // The watcher reports every look; only a look that sees another device, or none, is an event.
  if (report.text == shown_port_ && pending_version_ == shown_version_) return;
  shown_port_ = report.text;
  shown_version_ = pending_version_;
  int32_t com = 0;
  // A text not of the form COMn keeps the place's own port. An empty text means no device, so the
  // port becomes 0 and Event writes it as null.
  if (std::sscanf(report.text.c_str(), "COM%d", &com) == 1) place.port = com;
  if (report.text.empty()) place.port = 0;
  json event = Event("device", place);
  event["present"] = !report.text.empty();
  if (!shown_version_.empty()) event["version"] = shown_version_;
  events.push_back(event);
}

json JsonEvents::Progress(const EventPlace& place) const {
  json event = Event("progress", place);
  event["percent"] = summary_.percent();
  event["phase"] = PhaseName(summary_.phase());
  // Transfer fields are added only when the summary has a transfer at this time. The rate is added
  // only when it is above zero, and the time left only when it is known.
  if (const auto transfer = summary_.Transfer(place.elapsed_ms)) {
    if (!transfer->image.empty()) event["image"] = transfer->image;
    event["bytes_done"] = transfer->bytes_done;
    event["bytes_total"] = transfer->bytes_total;
    if (transfer->bytes_per_second > 0) {
      event["bytes_per_second"] = static_cast<int64_t>(transfer->bytes_per_second);
    }
    if (transfer->seconds_left) event["seconds_left"] = *transfer->seconds_left;
  }
  return event;
}

// Takes no lock, because it touches none of the shared state.
json JsonEvents::Message(std::string_view kind, std::string_view text, const EventPlace& place) {
  json event = Event("message", place);
  event["kind"] = kind;
  event["text"] = text;
  return event;
}

// The summary's counts cover every report taken so far; duration_ms is the elapsed time of the
// result's own place.
json JsonEvents::Result(const EventResult& result, const EventPlace& place) {
  std::lock_guard lock(mutex_);
  json event = Event("result", place);
  event["code"] = result.code;
  event["exit_status"] = result.exit_status;
  event["text"] = result.text;
  if (!result.reason.empty()) event["reason"] = result.reason;
  if (!result.next_steps.empty()) event["next_steps"] = result.next_steps;
  if (!result.kept_backup.empty()) event["kept_backup"] = FolderShown(result.kept_backup);
  json summary = {{"images_written", summary_.images_written()},
                  {"images_listed", summary_.image_count()},
                  {"bytes_written", summary_.bytes_written()},
                  {"duration_ms", place.elapsed_ms}};
  if (!result.old_version.empty()) summary["old_version"] = result.old_version;
  if (!result.new_version.empty()) summary["new_version"] = result.new_version;
  // backup and restored appear only when the summary kept a data report of that step.
  if (summary_.saved()) summary["backup"] = DataObject(*summary_.saved());
  if (summary_.restored()) summary["restored"] = DataObject(*summary_.restored());
  event["summary"] = summary;
  return event;
}

// Every object starts with these six fields. The port is null unless a COM number above zero is
// known, and identity is added only when an IMEI is known.
json JsonEvents::Event(std::string_view type, const EventPlace& place) const {
  json event = {{"schema", kEventSchemaVersion},
                {"type", type},
                {"time", UtcTimeText(place.time)},
                {"elapsed_ms", place.elapsed_ms},
                {"channel", place.channel},
                {"port", place.port > 0 ? json(Format("COM%d", place.port)) : json(nullptr)}};
  if (!place.imei.empty()) event["identity"] = {{"imei", place.imei}};
  return event;
}

std::string JsonEvents::Dump(const json& object) {
  // Indent -1 writes compact output on one line, ensure_ascii false keeps non-ASCII characters as
  // they are, and invalid UTF-8 is replaced instead of throwing.
  return object.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace tandor::cli
