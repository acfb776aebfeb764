#include "ui/win32/key_filter.h"

namespace tandor::win32ui {
namespace {

// One dialog per program; the hook runs on its thread only.
HWND g_dialog = nullptr;
HHOOK g_hook = nullptr;

bool IsFilteredKey(const MSG& message) {
  if (message.message != WM_KEYDOWN) return false;
  if (message.wParam != VK_RETURN && message.wParam != VK_ESCAPE) return false;
  return message.hwnd == g_dialog || ::IsChild(g_dialog, message.hwnd);
}

// Called as GetMessage or PeekMessage hands a message out; a filtered key becomes WM_NULL, which
// every loop ignores.
LRESULT CALLBACK FilterKeys(int code, WPARAM removal, LPARAM message) {
  if (code == HC_ACTION && removal == PM_REMOVE) {
    auto* queued = reinterpret_cast<MSG*>(message);
    if (IsFilteredKey(*queued)) queued->message = WM_NULL;
  }
  return ::CallNextHookEx(g_hook, code, removal, message);
}

}  // namespace

void StartKeyFilter(HWND dialog) {
  if (g_hook != nullptr) return;
  g_dialog = dialog;
  g_hook = ::SetWindowsHookExW(WH_GETMESSAGE, FilterKeys, nullptr, ::GetCurrentThreadId());
}

void StopKeyFilter() {
  if (g_hook != nullptr) ::UnhookWindowsHookEx(g_hook);
  g_hook = nullptr;
  g_dialog = nullptr;
}

}  // namespace tandor::win32ui
