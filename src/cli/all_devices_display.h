// How a run over several devices is shown: one line per device (port, identity, phase, percent),
// redrawn in place on a terminal, else printed when a device's phase changes or its progress
// passes a tenth; with --json the events of the schema (json_events.h), each device's own, naming
// its channel (its place in the run), port and identity. At the end, a table of the results.
// Reports arrive from every device's thread: one lock orders the output.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/device_run.h"
#include "cli/json_events.h"
#include "cli/station_texts.h"
#include "platform/clock.h"

namespace tandor::cli {

class FleetDisplay final : public DeviceListener {
 public:
  FleetDisplay(bool json, bool terminal, uint8_t language, Clock& clock)
      : json_(json),
        terminal_(terminal),
        language_(language),
        clock_(clock),
        started_ms_(clock.TickCount()) {}

  void OnReport(const DeviceSnapshot& device, const ReportRecord& report) override;
  // A line of text (text mode) or its message event (JSON mode).
  void Say(std::string_view text, std::string_view json_kind);
  // The closing table (text mode) or one result event per device (JSON mode).
  void Results(const std::vector<DeviceOutcome>& outcomes);
  // One device's result as JSON (also the station's record, with the time added).
  static std::string OutcomeJson(const DeviceOutcome& outcome, std::string_view kind);
  // The result of one device in words.
  std::string ResultWords(const DeviceOutcome& outcome) const;

  uint8_t language() const { return language_; }

 private:
  struct Shown {
    std::string line;
    std::string phase;
    int32_t tenth = -1;
  };

  std::string PhaseWords(const DeviceSnapshot& device) const;
  std::string DeviceLine(const DeviceSnapshot& device) const;
  void PrintJson(const DeviceSnapshot& device, const ReportRecord& report);
  std::string ResultJson(const DeviceOutcome& outcome);
  EventPlace Place(int slot, int32_t port, std::string imei);
  // The events of one device: each keeps its own progress and summary.
  JsonEvents& EventsOf(int slot);
  // Redraws the block of device lines (a terminal).
  void Redraw();

  const bool json_;
  const bool terminal_;
  const uint8_t language_;
  Clock& clock_;
  const uint32_t started_ms_;
  std::mutex lock_;
  std::map<int, std::unique_ptr<JsonEvents>> events_;
  std::map<int, Shown> shown_;
  size_t drawn_lines_ = 0;
};

}  // namespace tandor::cli
