#include "platform/win32/win32_serial_port.h"

#include <timeapi.h>

#include <algorithm>
#include <chrono>

#include "platform/text_format.h"
#include "platform/win32/wide_text.h"

namespace tandor {
namespace {

// The largest count one ReadFile or WriteFile takes.
constexpr size_t kMaxTransfer = 0x7FFFFFFF;

// The step between two looks at the input queue while waiting for input.
constexpr DWORD kInputPollMs = 1;
// The system timer's period while a port is open. At the default of about 15.6 ms, each Sleep of
// the input wait would last that long and cost every reply as much; the device answers in a few
// milliseconds.
constexpr UINT kTimerPeriodMs = 1;

DWORD TransferSize(size_t bytes) {
  return static_cast<DWORD>(std::min(bytes, kMaxTransfer));
}

}  // namespace

Win32SerialPort::~Win32SerialPort() {
  Close();
}

bool Win32SerialPort::Fail(const char* operation) {
  const DWORD code = ::GetLastError();
  last_error_ = OsError{operation, code != 0 ? static_cast<int>(code) : ERROR_GEN_FAILURE};
  return false;
}

bool Win32SerialPort::Open(int com_number) {
  if (IsOpen()) return true;
  // The "\\.\" prefix is what makes COM10 and above openable.
  const std::wstring path = win32::WideFromUtf8(Format("\\\\.\\COM%d", com_number));
  handle_ = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle_ == INVALID_HANDLE_VALUE) return Fail("CreateFileW");
  if (!Configure(com_number)) {
    // Closing at once leaves the port free for another process.
    ::CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    return false;
  }
  last_error_ = {};
  // The finer period costs power system-wide, so it lasts only as long as the port is open.
  timer_raised_ = ::timeBeginPeriod(kTimerPeriodMs) == TIMERR_NOERROR;
  return true;
}

bool Win32SerialPort::Configure(int com_number) {
  DCB line{};
  line.DCBlength = sizeof line;
  ::GetCommState(handle_, &line);
  const std::wstring mode =
      win32::WideFromUtf8(Format("COM%d: %d, n, %d, %d", com_number, SerialLinkSettings::kBaudRate,
                                 SerialLinkSettings::kDataBits, SerialLinkSettings::kStopBits));
  // Its result is not checked: a mode string it cannot take leaves the driver's own settings.
  ::BuildCommDCBW(mode.c_str(), &line);
  if (!::SetCommState(handle_, &line)) return Fail("SetCommState");
  if (!::SetupComm(handle_, SerialLinkSettings::kDriverBufferBytes,
                   SerialLinkSettings::kDriverBufferBytes)) {
    return Fail("SetupComm");
  }
  if (!::SetCommMask(handle_, SerialLinkSettings::kEventMask)) return Fail("SetCommMask");
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = SerialLinkSettings::kReadIntervalTimeoutMs;
  timeouts.ReadTotalTimeoutMultiplier = SerialLinkSettings::kReadTotalTimeoutMultiplierMs;
  timeouts.ReadTotalTimeoutConstant = SerialLinkSettings::kReadTimeoutMs;
  timeouts.WriteTotalTimeoutMultiplier = SerialLinkSettings::kWriteTimeoutPerByteMs;
  timeouts.WriteTotalTimeoutConstant = SerialLinkSettings::kWriteTimeoutConstantMs;
  if (!::SetCommTimeouts(handle_, &timeouts)) return Fail("SetCommTimeouts");
  return true;
}

void Win32SerialPort::Close() {
  if (!IsOpen()) return;
  ::CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
  if (timer_raised_) ::timeEndPeriod(kTimerPeriodMs);
  timer_raised_ = false;
}

bool Win32SerialPort::RaiseDtr() {
  if (!IsOpen()) return false;
  last_error_ = {};
  return ::EscapeCommFunction(handle_, SETDTR) || Fail("EscapeCommFunction");
}

bool Win32SerialPort::Purge(uint32_t flags) {
  if (!IsOpen()) return false;
  last_error_ = {};
  return ::PurgeComm(handle_, flags) || Fail("PurgeComm");
}

size_t Win32SerialPort::Write(std::span<const uint8_t> bytes) {
  if (!IsOpen() || bytes.empty()) return 0;
  last_error_ = {};
  DWORD written = 0;
  if (!::WriteFile(handle_, bytes.data(), TransferSize(bytes.size()), &written, nullptr)) {
    Fail("WriteFile");
  } else if (written < bytes.size()) {
    // The write timeouts ended it: what is still queued is not sent later, ahead of the next
    // request.
    last_error_ = OsError{"WriteFile", ERROR_TIMEOUT};
    ::PurgeComm(handle_, PURGE_TXABORT | PURGE_TXCLEAR);
  }
  return written;
}

size_t Win32SerialPort::Read(std::span<uint8_t> buffer) {
  if (!IsOpen() || buffer.empty()) return 0;
  last_error_ = {};
  // With a total timeout only, ReadFile waits until the whole request is filled. Asking for what
  // is queued keeps a read with data waiting from sitting out the timeout; with nothing queued,
  // asking for one byte ends the wait when the first byte comes, not when 1024 have come.
  const size_t queued = QueuedInput();
  const size_t wanted = queued > 0 ? std::min(queued, buffer.size()) : 1;
  DWORD received = 0;
  if (!::ReadFile(handle_, buffer.data(), TransferSize(wanted), &received, nullptr)) {
    Fail("ReadFile");
    return received;
  }
  if (queued > 0 || received == 0 || buffer.size() == 1) return received;
  // The first byte came after a wait: take what arrived with it, without waiting again.
  const size_t behind = std::min(QueuedInput(), buffer.size() - 1);
  if (behind == 0) return received;
  DWORD more = 0;
  if (!::ReadFile(handle_, buffer.data() + 1, TransferSize(behind), &more, nullptr)) {
    Fail("ReadFile");
  }
  return received + more;
}

size_t Win32SerialPort::WaitForInput(uint32_t timeout_ms) {
  if (!IsOpen()) return 0;
  // The steady clock, not the tick count: the tick count moves in steps of up to 16 ms, longer
  // than the short waits (5 ms) this serves.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    const size_t queued = QueuedInput();
    if (queued > 0 || last_error_.failed()) return queued;
    if (std::chrono::steady_clock::now() >= deadline) return 0;
    ::Sleep(kInputPollMs);
  }
}

size_t Win32SerialPort::QueuedInput() {
  if (!IsOpen()) return 0;
  last_error_ = {};
  DWORD errors = 0;
  COMSTAT status{};
  if (!::ClearCommError(handle_, &errors, &status)) {
    Fail("ClearCommError");
    return 0;
  }
  return status.cbInQue;
}

}  // namespace tandor
