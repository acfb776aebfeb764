// The reports of the workers and the download service, carried to the dialog's thread as the
// window message WM_DOWNLOAD_REPORT. SendMessageW delivers synchronously: the sender waits until
// the dialog has handled the report, so the record and everything it points to may live on the
// sender's stack. A report sent from the dialog's own thread is handled at once.
//
// The message: wParam is the address of the ReportRecord; lParam is, for a hint, the address of
// its int32 flag and, for a result, the address of the optional second record; else 0.
#pragma once

#include <windows.h>

#include <atomic>
#include <optional>

#include "service/report.h"

namespace tandor::win32ui {

class DialogReportSink final : public ReportSink {
 public:
  // Reports go to `window` from now on; nullptr drops them (before the dialog exists and after
  // it was destroyed).
  void Attach(HWND window) { window_.store(window); }

  void Deliver(const ReportRecord& report) override;

 private:
  std::atomic<HWND> window_{nullptr};
};

// lParam of a report's message.
LPARAM ReportLParam(const ReportRecord& report);

// The report a WM_DOWNLOAD_REPORT carries, with the flag and the second record taken from
// lParam as the message defines them; nullopt for a message without a record.
std::optional<ReportRecord> ReportFromMessage(WPARAM wparam, LPARAM lparam);

}  // namespace tandor::win32ui
