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
  // Beyond the dialog's kinds, which it ignores: what the command line shows besides the bar.
  kImage = 11,  // an image of a download list starts or is written: `image`
  kData = 12,   // the device's data counted at a step of the operation: `data`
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

// kImage: one image of the list being written, with the sizes the bar's share stands for.
struct ImageReport {
  std::string name;          // the file name without folder and extension ("rpm")
  int32_t index = 0;         // its place in the list, from 0
  int32_t count = 0;         // images in the list
  int64_t bytes = 0;         // its size
  int64_t bytes_before = 0;  // the sizes of the list's images before it
  int64_t list_bytes = 0;    // the sizes of the whole list
  bool written = false;      // false: it starts; true: it was written whole
};

// kData: how much of the device's data a step handled.
enum class DataStep : int32_t {
  kSaved,     // a backup was taken and read back whole
  kLoaded,    // an earlier backup was loaded and checked whole for the restore
  kRestored,  // the restore ended (whole or not): what went back
};

struct DataReport {
  DataStep step = DataStep::kSaved;
  std::string folder;     // the backup's folder (kSaved, kLoaded)
  int32_t nv_items = 0;   // saved, loaded, or written back
  int32_t efs_files = 0;  // EFS item files saved, loaded, or written back
  int32_t cal_files = 0;  // Wi-Fi calibration files saved, loaded, or written back by the tool
  // kRestored: NV items read back equal to the backup, and those the device keeps read-only or
  // inactive (left as they are); whether the device restored its calibration files itself.
  int32_t nv_verified = 0;
  int32_t nv_left = 0;
  bool cal_restored_by_device = false;
};

struct ReportRecord {
  ReportKind kind = ReportKind::kLog;
  int32_t channel = 0;
  int32_t value = 0;               // kProgress, kResult
  std::string text;                // the text kinds, UTF-8
  std::optional<PortRecord> port;  // kDevice
  // kHint, kLog: the message key the text was looked up by (ID_HINT_..., ID_ERROR_...); empty
  // for a text of its own. The front ends name the step by it even when the table has no text.
  std::string key;
  std::optional<ImageReport> image;  // kImage
  std::optional<DataReport> data;    // kData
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
