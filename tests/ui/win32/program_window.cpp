/*
 * Starts and kills the program under test, finds its top-level windows by polling, reads window
 * texts and class names, and copies screen pixels into a Capture that can be counted or saved as a
 * BMP. WaitUntil is the one polling loop; WaitForWindow runs EnumWindows inside it, and
 * CheckWindow filters each window through a WindowSearch that carries the process id, the caller's
 * predicate and the result. ChildProgram owns the process and thread handles that CreateProcessW
 * returns and closes them at the end, first killing the process if it still runs. CaptureScreen
 * copies the screen into a top-down 32-bit DIB, and SaveBitmap writes it back bottom-up at 24 bits
 * per pixel.
 */
#include "program_window.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace tandor::testing {
namespace {

// The pause between polls; a 5000 ms bound gives about 100 checks.
constexpr DWORD kPollMs = 50;

struct WindowSearch {
  DWORD process_id;
  // Points at the caller's std::function, which lives on WaitForWindow's stack for the whole
  // search.
  const std::function<bool(HWND)>* match;
  HWND found;
};

// Returning TRUE lets EnumWindows go on to the next window, and FALSE stops it once a match has
// been stored.
BOOL CALLBACK CheckWindow(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<WindowSearch*>(context);
  DWORD owner = 0;
  ::GetWindowThreadProcessId(window, &owner);
  // A process_id of 0 turns the owner filter off, so windows of any process are considered.
  if (search->process_id != 0 && owner != search->process_id) return TRUE;
  // Visibility is checked first, so the predicate only ever sees visible windows.
  if (!::IsWindowVisible(window) || !(*search->match)(window)) return TRUE;
  search->found = window;
  return FALSE;
}

}  // namespace

ChildProgram::ChildProgram(const std::wstring& path, const std::wstring& arguments) {
  // The path is quoted as the first token so that a path containing spaces stays a single
  // argument.
  std::wstring command_line = L"\"" + path + L"\"";
  if (!arguments.empty()) command_line += L" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // CreateProcessW may write into the command-line buffer, so it gets data() of a mutable string;
  // handles are not inherited.
  if (!::CreateProcessW(path.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &info_)) {
    // Resetting info_ leaves hProcess null, so running() is false, WaitForExit returns nullopt and
    // the destructor does nothing.
    info_ = {};
  }
}

ChildProgram::~ChildProgram() {
  if (info_.hProcess == nullptr) return;
  // The process is ended with exit code 1, and the destructor waits up to 5000 ms before closing
  // the handles.
  if (running()) {
    ::TerminateProcess(info_.hProcess, 1);
    ::WaitForSingleObject(info_.hProcess, 5000);
  }
  ::CloseHandle(info_.hThread);
  ::CloseHandle(info_.hProcess);
}

bool ChildProgram::running() const {
  // With a zero timeout, WAIT_TIMEOUT means the handle is not yet signalled, that is, the process
  // has not ended.
  return info_.hProcess != nullptr && ::WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT;
}

std::optional<DWORD> ChildProgram::WaitForExit(DWORD timeout_ms) {
  if (info_.hProcess == nullptr) return std::nullopt;
  // A timeout and a failed wait both give nullopt, the same as when no process was started.
  if (::WaitForSingleObject(info_.hProcess, timeout_ms) != WAIT_OBJECT_0) return std::nullopt;
  DWORD code = 0;
  ::GetExitCodeProcess(info_.hProcess, &code);
  return code;
}

bool WaitUntil(const std::function<bool()>& condition, DWORD timeout_ms) {
  // GetTickCount64 does not wrap, so the deadline comparison holds however long the system has
  // been up.
  const ULONGLONG end = ::GetTickCount64() + timeout_ms;
  for (;;) {
    // The condition is tested before the deadline, so it runs at least once even when timeout_ms
    // is 0, and once more after the last pause.
    if (condition()) return true;
    if (::GetTickCount64() >= end) return false;
    ::Sleep(kPollMs);
  }
}

HWND WaitForWindow(DWORD process_id, const std::function<bool(HWND)>& match, DWORD timeout_ms) {
  WindowSearch search{process_id, &match, nullptr};
  // The boolean result is not needed, because search.found already carries the outcome.
  WaitUntil(
      [&search] {
        ::EnumWindows(CheckWindow, reinterpret_cast<LPARAM>(&search));
        return search.found != nullptr;
      },
      timeout_ms);
  return search.found;
}

std::wstring WindowText(HWND window) {
  // Texts longer than the buffer are cut to 1023 characters.
  wchar_t text[1024] = {};
  DWORD_PTR length = 0;
  if (!::SendMessageTimeoutW(window, WM_GETTEXT, std::size(text), reinterpret_cast<LPARAM>(text),
                             SMTO_ABORTIFHUNG, 5000, &length)) {
    return {};
  }
  // The length is clamped so that the string never reaches past the buffer minus its terminator.
  return std::wstring(text, std::min<size_t>(length, std::size(text) - 1));
}

std::wstring ClassName(HWND window) {
  wchar_t name[256] = {};
  const int length = ::GetClassNameW(window, name, static_cast<int>(std::size(name)));
  // GetClassNameW returns 0 on failure, which gives an empty name.
  return std::wstring(name, length > 0 ? static_cast<size_t>(length) : 0);
}

int Capture::Count(const RECT& part, const std::function<bool(uint32_t)>& test) const {
  // Clips part to the capture and turns it into capture coordinates; with area (100,100,300,200)
  // and part (50,150,150,400) the result is left 0, top 50, right 50, bottom 100, so 2500 pixels
  // are tested. A part wholly outside the capture leaves an empty range and a count of 0.
  const int left = std::max(part.left, area.left) - area.left;
  const int top = std::max(part.top, area.top) - area.top;
  const int right = std::min(part.right, area.right) - area.left;
  const int bottom = std::min(part.bottom, area.bottom) - area.top;
  int count = 0;
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x)
      count += test(At(x, y)) ? 1 : 0;
  }
  return count;
}

std::optional<Capture> CaptureScreen(const RECT& area) {
  Capture capture;
  capture.area = area;
  capture.width = area.right - area.left;
  capture.height = area.bottom - area.top;
  // An empty or inverted area is refused before any GDI object is created.
  if (capture.width <= 0 || capture.height <= 0) return std::nullopt;
  const HDC screen = ::GetDC(nullptr);
  const HDC memory = ::CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = capture.width;
  info.bmiHeader.biHeight = -capture.height;  // top row first
  info.bmiHeader.biPlanes = 1;
  // At 32 bits each pixel is exactly one uint32_t, laid out as blue, green, red, then an unused
  // byte.
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  // A DIB section hands back bits, a direct pointer to its pixel memory.
  const HBITMAP bitmap = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool copied = false;
  if (bitmap != nullptr) {
    const HGDIOBJ old = ::SelectObject(memory, bitmap);
    copied = ::BitBlt(memory, 0, 0, capture.width, capture.height, screen, area.left, area.top,
                      SRCCOPY) != FALSE;
    ::GdiFlush();
    const auto* pixels = static_cast<const uint32_t*>(bits);
    // The pixels are copied even when BitBlt failed, but that capture is dropped further down.
    capture.pixels.assign(pixels, pixels + static_cast<size_t>(capture.width) * capture.height);
    for (uint32_t& pixel : capture.pixels)
      pixel &= 0x00FFFFFF;
    ::SelectObject(memory, old);
    ::DeleteObject(bitmap);
  }
  ::DeleteDC(memory);
  ::ReleaseDC(nullptr, screen);
  // The GDI objects are released above on every path before this decision is made.
  if (!copied) return std::nullopt;
  return capture;
}

bool SaveBitmap(const Capture& capture, const std::wstring& path) {
  // Each BMP row is padded to a multiple of 4 bytes; a width of 5 gives 15 bytes, and (15+3)&~3
  // gives 16.
  const uint32_t row_size = (static_cast<uint32_t>(capture.width) * 3 + 3) & ~3u;
  const uint32_t image_size = row_size * static_cast<uint32_t>(capture.height);
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;  // "BM"
  // Pixel data follows the two headers directly, because a 24-bit image has no palette.
  file.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
  file.bfSize = file.bfOffBits + image_size;
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = capture.width;
  header.biHeight = capture.height;  // bottom row first
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biCompression = BI_RGB;
  header.biSizeImage = image_size;
  std::ofstream out(std::filesystem::path(path), std::ios::binary);
  out.write(reinterpret_cast<const char*>(&file), sizeof file);
  out.write(reinterpret_cast<const char*>(&header), sizeof header);
  // Padding bytes stay zero, because only the first width*3 bytes of the row are overwritten.
  std::vector<char> row(row_size, 0);
  // The bottom row is written first, to match the positive biHeight.
  for (int y = capture.height - 1; y >= 0; --y) {
    for (int x = 0; x < capture.width; ++x) {
      const uint32_t pixel = capture.At(x, y);
      // A 24-bit BMP stores each pixel as blue, green, red.
      row[static_cast<size_t>(x) * 3 + 0] = static_cast<char>(pixel & 0xFF);
      row[static_cast<size_t>(x) * 3 + 1] = static_cast<char>((pixel >> 8) & 0xFF);
      row[static_cast<size_t>(x) * 3 + 2] = static_cast<char>((pixel >> 16) & 0xFF);
    }
    out.write(row.data(), static_cast<std::streamsize>(row.size()));
  }
  // False when the file could not be opened or any write failed.
  return static_cast<bool>(out);
}

}  // namespace tandor::testing
