/*
 * Deliver turns a report into a synchronous WM_DOWNLOAD_REPORT carrying the record's address, with
 * ReportLParam adding the pointer that the report's kind needs. The dialog's procedure rebuilds
 * the report with ReportFromMessage, so both sides must agree on which kind uses lParam.
 */
#include "ui/win32/dialog_report_sink.h"

namespace tandor::win32ui {

void DialogReportSink::Deliver(const ReportRecord& report) {
  // One atomic load gives a single handle that is both checked and used, even if Attach runs on
  // another thread meanwhile.
  const HWND window = window_.load();
  if (window == nullptr) return;
  // A window destroyed meanwhile makes the call return at once; the report is then dropped.
  ::SendMessageW(window, kWmDownloadReport, reinterpret_cast<WPARAM>(&report),
                 ReportLParam(report));
}

LPARAM ReportLParam(const ReportRecord& report) {
  switch (report.kind) {
    case ReportKind::kHint:
      return reinterpret_cast<LPARAM>(report.flag);
    case ReportKind::kResult:
      return reinterpret_cast<LPARAM>(report.second);
    default:
      return 0;
  }
}

std::optional<ReportRecord> ReportFromMessage(WPARAM wparam, LPARAM lparam) {
  const auto* record = reinterpret_cast<const ReportRecord*>(wparam);
  if (record == nullptr) return std::nullopt;
  ReportRecord report = *record;
  // The copied pointers are cleared and refilled from lParam only for the kind that carries one,
  // so any other kind arrives with both null.
  report.flag = nullptr;
  report.second = nullptr;
  if (report.kind == ReportKind::kHint) report.flag = reinterpret_cast<const int32_t*>(lparam);
  if (report.kind == ReportKind::kResult) {
    report.second = reinterpret_cast<const ReportRecord*>(lparam);
  }
  return report;
}

}  // namespace tandor::win32ui
