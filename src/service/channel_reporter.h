// ChannelReporter: how the steps of one channel's operation reach the user interface. Every
// report names the channel; texts of the message table are looked up by their keys
// (ID_HINT_..., ID_ERROR_..., ID_SUCCESS_...).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/language_manager.h"
#include "service/port_record.h"
#include "service/report.h"

namespace tandor {

class ChannelReporter {
 public:
  // `sink` may hold null (reports go nowhere) and may change while the operation runs.
  ChannelReporter(const std::atomic<ReportSink*>& sink, const CLanguageManager& messages,
                  int channel)
      : sink_(sink), messages_(messages), channel_(channel) {}

  void Progress(int32_t percent) const;
  // A hint goes with the flag 1, so the dialog passes it to the debugger output only.
  void Hint(std::string_view text) const;
  void Log(std::string_view text) const;
  // The device came back on the port `record` names.
  void Device(const PortRecord& record) const;

  // The message table's text of `key`.
  std::string Text(std::string_view key) const { return messages_.GetText(key); }
  // "hint KEY" and "error KEY": the key's text as a hint or as a log line.
  void HintKey(std::string_view key) const;
  void ErrorKey(std::string_view key) const;
  void Image(const ImageReport& image) const;
  void Data(const DataReport& data) const;

 private:
  void Deliver(ReportRecord& report) const;

  const std::atomic<ReportSink*>& sink_;
  const CLanguageManager& messages_;
  int channel_;
};

}  // namespace tandor
