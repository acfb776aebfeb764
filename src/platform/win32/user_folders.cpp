/*
 * Gives the per-user state folder, TandorUpdate under LOCALAPPDATA, or an empty path when that
 * variable is unset.
 */
#include "platform/user_folders.h"

#include <windows.h>

#include <string>

namespace tandor {

std::filesystem::path UserStateFolder() {
  const DWORD needed = ::GetEnvironmentVariableW(L"LOCALAPPDATA", nullptr, 0);
  if (needed == 0) return {};
  std::wstring value(needed, L'\0');
  const DWORD length = ::GetEnvironmentVariableW(L"LOCALAPPDATA", value.data(), needed);
  // A length at or above the buffer means the value grew between the two calls.
  if (length == 0 || length >= needed) return {};
  value.resize(length);
  return std::filesystem::path(value) / L"TandorUpdate";
}

}  // namespace tandor
