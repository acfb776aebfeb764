// Helpers for tests that drive TandorUpdate.exe from outside, as a user or a second copy would:
// the program as a child process, its top-level windows, their texts, and a capture of the
// screen. The waits poll the real program with generous bounds; no test asserts a duration.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tandor::testing {

// A program started by the test; ended (killed if need be) with the object.
class ChildProgram {
 public:
  // Starts `path` with `arguments`; check running() afterwards.
  ChildProgram(const std::wstring& path, const std::wstring& arguments);
  ~ChildProgram();
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;

  bool running() const;
  DWORD id() const { return info_.dwProcessId; }
  // Waits for the program to end; its exit code, nullopt when it still runs after `timeout_ms`.
  std::optional<DWORD> WaitForExit(DWORD timeout_ms);

 private:
  PROCESS_INFORMATION info_{};
};

// The first visible top-level window of process `process_id` (0: any process) for which `match`
// holds, waiting up to `timeout_ms`; nullptr when none appeared.
HWND WaitForWindow(DWORD process_id, const std::function<bool(HWND)>& match, DWORD timeout_ms);

// Polls `condition` until it holds or `timeout_ms` pass; whether it held.
bool WaitUntil(const std::function<bool()>& condition, DWORD timeout_ms);

// The text of a window of any process (WM_GETTEXT); empty when it does not answer.
std::wstring WindowText(HWND window);
std::wstring ClassName(HWND window);

// The pixels of `area` of the screen (the calling thread's desktop), top row first.
struct Capture {
  RECT area{};
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB

  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  // How many pixels of `part` (screen coordinates, clipped to the capture) satisfy `test`.
  int Count(const RECT& part, const std::function<bool(uint32_t)>& test) const;
};
std::optional<Capture> CaptureScreen(const RECT& area);
// Writes the capture as a 24-bit BMP file.
bool SaveBitmap(const Capture& capture, const std::wstring& path);

}  // namespace tandor::testing
