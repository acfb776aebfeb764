/*
 * Builds one ReportRecord per call, of the kind the call names, and hands it to Deliver. Deliver
 * stamps the channel and passes the record to whatever sink the atomic holds at that moment; a
 * null sink drops the report. Records carry views of the caller's text and pointers to locals, so
 * they are only valid during the sink's Deliver call.
 */
#include "service/channel_reporter.h"

namespace tandor {

namespace {
// The flag a hint goes with: the dialog passes such a text to the debugger output only.
constexpr int32_t kHintToDebuggerOnly = 1;
}  // namespace

void ChannelReporter::Progress(int32_t percent) const {
  ReportRecord report;
  report.kind = ReportKind::kProgress;
  report.value = percent;
  Deliver(report);
}

void ChannelReporter::Hint(std::string_view text) const {
  // The flag is a local; report.flag points at it, so that pointer is dead once Hint returns.
  const int32_t flag = kHintToDebuggerOnly;
  ReportRecord report;
  report.kind = ReportKind::kHint;
  report.text = text;
  report.flag = &flag;
  Deliver(report);
}

void ChannelReporter::Log(std::string_view text) const {
  ReportRecord report;
  report.kind = ReportKind::kLog;
  report.text = text;
  Deliver(report);
}

void ChannelReporter::HintKey(std::string_view key) const {
  const int32_t flag = kHintToDebuggerOnly;
  ReportRecord report;
  report.kind = ReportKind::kHint;
  // The record carries both the looked-up text and the key it came from.
  report.text = Text(key);
  report.key = key;
  report.flag = &flag;
  Deliver(report);
}

void ChannelReporter::ErrorKey(std::string_view key) const {
  ReportRecord report;
  // An error key goes out as a log record, not a hint, and carries no flag.
  report.kind = ReportKind::kLog;
  report.text = Text(key);
  report.key = key;
  Deliver(report);
}

void ChannelReporter::Image(const ImageReport& image) const {
  ReportRecord report;
  report.kind = ReportKind::kImage;
  report.image = image;
  Deliver(report);
}

void ChannelReporter::Data(const DataReport& data) const {
  ReportRecord report;
  report.kind = ReportKind::kData;
  report.data = data;
  Deliver(report);
}

void ChannelReporter::Device(const PortRecord& record) const {
  ReportRecord report;
  report.kind = ReportKind::kDevice;
  report.port = record;
  Deliver(report);
}

void ChannelReporter::Deliver(ReportRecord& report) const {
  report.channel = channel_;
  // Loading the sink once means that a sink swapped in meanwhile is never read halfway through a
  // delivery.
  if (ReportSink* sink = sink_.load()) sink->Deliver(report);
}

}  // namespace tandor
