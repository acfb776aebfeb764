/*
 * Writes Ports-class device keys into Wine's registry from a BridgeState and removes the bridge's
 * other keys. Apply opens or creates the PORTS key and writes one instance key per port, named by
 * its zero-padded COM number. It then lists every instance key whose mark value is 1 and deletes
 * those not in the wanted set. A failure on one key does not stop the others; it only makes the
 * result false.
 */
#include "registry_ports.h"

#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include "platform/text_format.h"
#include "platform/win32/wide_text.h"

namespace tandor::sim {
namespace {

constexpr wchar_t kPortsKey[] = L"System\\CurrentControlSet\\Enum\\ROOT\\PORTS";
constexpr wchar_t kPortsClassGuid[] = L"{4D36E978-E325-11CE-BFC1-08002BE10318}";
constexpr wchar_t kBridgeMark[] = L"TandorWineBridge";

std::wstring InstanceName(int com) {
  // The key name and the set entry compared later, e.g. COM7 gives "0007".
  return win32::WideFromUtf8(Format("%04d", com));
}

bool SetText(HKEY key, const wchar_t* name, const std::wstring& text) {
  // REG_SZ size is in bytes and includes the terminating null: "COM7" takes 5 wide characters, 10
  // bytes.
  const DWORD size = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
  return ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          size) == ERROR_SUCCESS;
}

bool WritePort(HKEY ports, const BridgePort& port) {
  HKEY key = nullptr;
  // Also opens an existing key, so rewriting a port overwrites its values in place.
  if (::RegCreateKeyExW(ports, InstanceName(port.com).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  const DWORD mark = 1;
  // The mark is written first, so a key whose later values failed still carries it and is found by
  // MarkedInstances. The && chain skips the remaining values after the first failure.
  bool written =
      ::RegSetValueExW(key, kBridgeMark, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&mark),
                       sizeof mark) == ERROR_SUCCESS &&
      SetText(key, L"ClassGUID", kPortsClassGuid) &&
      SetText(key, L"FriendlyName", win32::WideFromUtf8(port.name));
  HKEY parameters = nullptr;
  if (written && ::RegCreateKeyExW(key, L"Device Parameters", 0, nullptr, 0, KEY_ALL_ACCESS,
                                   nullptr, &parameters, nullptr) == ERROR_SUCCESS) {
    written = SetText(parameters, L"PortName", win32::WideFromUtf8(Format("COM%d", port.com)));
    ::RegCloseKey(parameters);
  } else {
    // A missing "Device Parameters" key fails the port even when the values above were written.
    written = false;
  }
  ::RegCloseKey(key);
  return written;
}

// The instance keys that carry the bridge's mark.
std::vector<std::wstring> MarkedInstances(HKEY ports) {
  std::vector<std::wstring> marked;
  wchar_t name[256];
  for (DWORD index = 0;; ++index) {
    DWORD length = static_cast<DWORD>(std::size(name));
    // The listing ends at the first call that does not succeed, normally after the last subkey.
    if (::RegEnumKeyExW(ports, index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      break;
    }
    DWORD mark = 0;
    DWORD size = sizeof mark;
    // Keys without the mark, or with any value other than 1, are never deleted.
    if (::RegGetValueW(ports, name, kBridgeMark, RRF_RT_REG_DWORD, nullptr, &mark, &size) ==
            ERROR_SUCCESS &&
        mark == 1) {
      marked.emplace_back(name);
    }
  }
  return marked;
}

}  // namespace

bool RegistryPorts::Apply(const BridgeState& state) {
  HKEY ports = nullptr;
  if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kPortsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &ports, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  bool done = true;
  std::set<std::wstring> wanted;
  for (const BridgePort& port : state.ports) {
    wanted.insert(InstanceName(port.com));
    // WritePort is called before testing done, so every port is tried even after one fails.
    done = WritePort(ports, port) && done;
  }
  // The marked names are gathered before any deletion, since deleting during RegEnumKeyExW would
  // shift the indexes.
  for (const std::wstring& instance : MarkedInstances(ports)) {
    if (!wanted.contains(instance)) {
      done = ::RegDeleteTreeW(ports, instance.c_str()) == ERROR_SUCCESS && done;
    }
  }
  ::RegCloseKey(ports);
  return done;
}

bool RegistryPorts::RemoveAll() {
  // An empty state wants no instance, so every marked key goes, whichever agent wrote it.
  return Apply(BridgeState{});
}

}  // namespace tandor::sim
