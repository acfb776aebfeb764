// Whether a Windows test runs under Wine, where a few things differ from Windows (each test that
// asks says which).
#pragma once

#include <windows.h>

namespace tandor::testing {

inline bool RunningUnderWine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace tandor::testing
