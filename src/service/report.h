// Reports: the one way the workers and the download service reach the user interface. Every
// report is delivered synchronously: Deliver returns when the receiver has handled it, so the
// record and its text may live on the sender's stack. The Win32 dialog receives them as the
// window message WM_DOWNLOAD_REPORT; the command line prints them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "service/port_record.h"

namespace tandor {

// Window message number of a report (WM_USER + 111).
inline constexpr uint32_t kWmDownloadReport = 0x046F;

enum class ReportKind : int32_t {
  kProgress = 0,  // REPORT_PROGRESS: value = percent 0..100
  kHint = 1,      // REPORT_HINT: text; `flag` points to 1 for service hints
  kLog = 3,       // REPORT_LOG: text (service log lines and error texts)
  kDevice = 5,    // REPORT_DEVICE: `port` after the device came back on a port
  kText = 6,      // REPORT_TEXT: text (never sent)
  kVersion = 7,   // REPORT_VERSION: text, may be empty
  kPort = 8,      // REPORT_PORT: "COM%d" or empty
  kResult = 9,    // REPORT_RESULT: value = ResultCode
  kTrace = 10,    // REPORT_TRACE: text (never sent)
};

// Result codes of REPORT_RESULT. Any other value means "download failed".
enum ResultCode : int32_t {
  RESULT_SUCCESS = 0,
  RESULT_VERSION_MISMATCH = 1,
  RESULT_NO_IMEI = 2,
  RESULT_REPLUG = 3,
  RESULT_FAILED = 4,  // the value the command line returns for any failure
};

// Texts are bounded in UTF-16 units; the receiver copies at most this many.
inline constexpr size_t kReportTextMax = 255;

struct ReportRecord {
  ReportKind kind = ReportKind::kLog;
  int32_t channel = 0;
  int32_t value = 0;               // kProgress, kResult
  std::string text;                // the text kinds, UTF-8
  std::optional<PortRecord> port;  // kDevice
  // lParam of the message: for kHint the flag (1: debugger output only), for kResult an
  // optional second record whose text is copied but not shown.
  const int32_t* flag = nullptr;
  const ReportRecord* second = nullptr;
};

class ReportSink {
 public:
  virtual ~ReportSink() = default;
  // Handles the report and returns; called from any thread.
  virtual void Deliver(const ReportRecord& report) = 0;
};

}  // namespace tandor
