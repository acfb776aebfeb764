#include "platform/debug_out.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "platform/win32/wide_text.h"

namespace tandor {
namespace {

std::atomic<bool> verbose{false};

}  // namespace

void DebugOut(std::string_view text) {
  // A debugger (or DebugView) shows it; without one the call costs next to nothing.
  ::OutputDebugStringW(win32::WideFromUtf8(text).c_str());
  if (!verbose.load()) return;
  std::string line(text);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void SetDebugOutVerbose(bool on) {
  verbose.store(on);
}

bool DebugOutVerbose() {
  return verbose.load();
}

}  // namespace tandor
