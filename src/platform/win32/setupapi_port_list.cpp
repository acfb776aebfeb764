#include "platform/win32/setupapi_port_list.h"

// clang-format off
#include <windows.h>
#include <setupapi.h>
// clang-format on

#include <optional>

#include "platform/win32/wide_text.h"

namespace tandor {
namespace {

// The Ports (COM and LPT) setup class.
constexpr GUID kPortsClassGuid = {
    0x4D36E978, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};

// Releases the device list on every path out, including an allocation failure.
class DeviceList {
 public:
  DeviceList()
      : handle_(::SetupDiGetClassDevsW(&kPortsClassGuid, nullptr, nullptr, DIGCF_PRESENT)) {}
  ~DeviceList() {
    if (valid()) ::SetupDiDestroyDeviceInfoList(handle_);
  }
  DeviceList(const DeviceList&) = delete;
  DeviceList& operator=(const DeviceList&) = delete;

  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HDEVINFO handle() const { return handle_; }

 private:
  HDEVINFO handle_;
};

// A string property by the two-call rule: the first call, without a buffer, must report
// ERROR_INSUFFICIENT_BUFFER with the type REG_SZ; the second reads into a zero-filled buffer one
// character longer than asked, so the text is terminated even if the value was stored without.
std::optional<std::wstring> StringProperty(HDEVINFO list, SP_DEVINFO_DATA& device, DWORD property) {
  DWORD type = 0;
  DWORD required = 0;
  if (::SetupDiGetDeviceRegistryPropertyW(list, &device, property, &type, nullptr, 0, &required) ||
      ::GetLastError() != ERROR_INSUFFICIENT_BUFFER || type != REG_SZ) {
    return std::nullopt;
  }
  std::wstring text(required / 2 + 1, L'\0');
  const DWORD size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  if (!::SetupDiGetDeviceRegistryPropertyW(list, &device, property, &type,
                                           reinterpret_cast<BYTE*>(text.data()), size, nullptr)) {
    return std::nullopt;
  }
  text.resize(text.find(L'\0'));
  return text;
}

}  // namespace

bool SetupApiPortList::Enumerate(std::vector<PortInfo>& ports) {
  ports.clear();
  DeviceList list;
  if (!list.valid()) return false;
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof device;
  for (DWORD index = 0; ::SetupDiEnumDeviceInfo(list.handle(), index, &device); ++index) {
    std::optional<std::wstring> name = StringProperty(list.handle(), device, SPDRP_FRIENDLYNAME);
    if (!name) name = StringProperty(list.handle(), device, SPDRP_DEVICEDESC);
    if (name) ports.push_back(PortInfo{win32::Utf8FromWide(*name), {}});
  }
  return true;
}

}  // namespace tandor
