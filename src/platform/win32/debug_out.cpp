#include "platform/debug_out.h"

#include <windows.h>

#include "platform/win32/wide_text.h"

namespace tandor {

// A debugger (or DebugView) shows it; without one the call costs next to nothing.
void DebugOutToSystem(std::string_view text) {
  ::OutputDebugStringW(win32::WideFromUtf8(text).c_str());
}

}  // namespace tandor
