// The SetupAPI port list against Ports-class devices that the test puts into Wine's registry
// (HKLM\System\CurrentControlSet\Enum\ROOT\TANDORTEST\<instance>): Wine's SetupAPI lists such keys
// as present devices at the next enumeration. Windows keeps that part of the registry to itself,
// so there the test is skipped.
#include "platform/win32/setupapi_port_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32/wide_text.h"
#include "platform/win32/wine.h"

namespace tandor {
namespace {

// Every test device sits under one key of its own, so RemoveDevices clears them all with one tree
// delete.
constexpr wchar_t kDevicesKey[] = L"System\\CurrentControlSet\\Enum\\ROOT\\TANDORTEST";
// Only devices whose ClassGUID is kPortsClass are expected in the list; kOtherClass shows that a
// matching name alone is not enough.
constexpr wchar_t kPortsClass[] = L"{4D36E978-E325-11CE-BFC1-08002BE10318}";
constexpr wchar_t kOtherClass[] = L"{4D36E96D-E325-11CE-BFC1-08002BE10318}";  // modems

// One registry value: its name, its REG_* type and its text without terminators, which SetValue
// adds.
struct Value {
  const wchar_t* name;
  DWORD type;
  std::wstring data;
};

// instance becomes the subkey name under kDevicesKey and device_class its ClassGUID value.
struct Device {
  const wchar_t* instance;
  const wchar_t* device_class;
  std::vector<Value> values;
};

void SetValue(HKEY key, const Value& value) {
  // String types carry their terminator; REG_MULTI_SZ a second one.
  std::wstring data = value.data;
  data.push_back(L'\0');
  if (value.type == REG_MULTI_SZ) data.push_back(L'\0');
  // The size is in bytes and includes the terminators: "ab" as REG_SZ is 3 wide characters, 6
  // bytes; as REG_MULTI_SZ it is 4 characters, 8 bytes.
  const DWORD size = static_cast<DWORD>(data.size() * sizeof(wchar_t));
  // A failing ASSERT in a void helper ends only the helper; the calling test goes on with a device
  // that lacks this value.
  ASSERT_EQ(::RegSetValueExW(key, value.name, 0, value.type,
                             reinterpret_cast<const BYTE*>(data.data()), size),
            ERROR_SUCCESS);
}

void AddDevice(const Device& device) {
  const std::wstring path = std::wstring(kDevicesKey) + L"\\" + device.instance;
  HKEY key = nullptr;
  // Creates any missing parent keys down to the instance; an existing key is opened and its values
  // overwritten.
  ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // ClassGUID is written before the listed values, so a value of the same name in values would
  // replace it.
  SetValue(key, {L"ClassGUID", REG_SZ, device.device_class});
  for (const Value& value : device.values)
    SetValue(key, value);
  ::RegCloseKey(key);
}

// Also checks each port for an empty device_path, which every port from this list is expected to
// have.
std::vector<std::string> Names(const std::vector<PortInfo>& ports) {
  std::vector<std::string> names;
  for (const PortInfo& port : ports) {
    names.push_back(port.name);
    EXPECT_TRUE(port.device_path.empty()) << port.name;
  }
  return names;
}

class SetupApiPortListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp still lets TearDown run, which is why TearDown checks for Wine on its own.
    if (!testing::RunningUnderWine()) GTEST_SKIP() << "Windows' device registry is not writable";
    // Clearing before each test removes keys left by a run that stopped before its TearDown.
    RemoveDevices();
  }
  void TearDown() override {
    if (testing::RunningUnderWine()) RemoveDevices();
  }
  static void RemoveDevices() { ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kDevicesKey); }

  SetupApiPortList list_;
};

TEST_F(SetupApiPortListTest, ListsPortsByFriendlyNameElseDescriptionInOrder) {
  const Device devices[] = {
      {.instance = L"0000",
       .device_class = kPortsClass,
       .values = {{L"FriendlyName", REG_SZ, L"TELNOVA Mobile Diag Interface (COM7)"}}},
      {.instance = L"0001",
       .device_class = kPortsClass,
       .values = {{L"FriendlyName", REG_SZ, L"TELNOVA QDLoader 9008 (COM12)"}}},
      // A name without "COM".
      {.instance = L"0002",
       .device_class = kPortsClass,
       .values = {{L"FriendlyName", REG_SZ, L"Bluetooth link"}}},
      {.instance = L"0003",
       .device_class = kPortsClass,
       .values = {{L"FriendlyName", REG_SZ, L"TELNOVA Mobile Diag 2 (COM9)"}}},
      // No friendly name: the description stands in, in any script.
      {.instance = L"0004",
       .device_class = kPortsClass,
       .values = {{L"DeviceDesc", REG_SZ, L"Порт Diag (COM3)"}}},
      // A friendly name that is no REG_SZ does not count.
      {.instance = L"0005",
       .device_class = kPortsClass,
       .values = {{L"FriendlyName", REG_MULTI_SZ, L"Multi (COM4)"},
                  {L"DeviceDesc", REG_SZ, L"Desc (COM4)"}}},
      {.instance = L"0006",
       .device_class = kPortsClass,
       .values = {{L"FriendlyName", REG_EXPAND_SZ, L"Expand (COM6)"}}},
      {.instance = L"0007",
       .device_class = kOtherClass,
       .values = {{L"FriendlyName", REG_SZ, L"Modem Diag (COM8)"}}},
  };
  for (const Device& device : devices)
    AddDevice(device);

  // The stale entry shows that Enumerate replaces the vector's contents rather than appending.
  std::vector<PortInfo> ports = {{"left over", "x"}};
  ASSERT_TRUE(list_.Enumerate(ports));
  // Ports come in instance order, not sorted by COM number; a name without COM is kept; 0004 falls
  // back to DeviceDesc; 0005's REG_MULTI_SZ friendly name is passed over for its DeviceDesc; 0006,
  // with only a REG_EXPAND_SZ friendly name, and 0007, of another class, give no port.
  EXPECT_EQ(Names(ports), (std::vector<std::string>{
                              "TELNOVA Mobile Diag Interface (COM7)",
                              "TELNOVA QDLoader 9008 (COM12)",
                              "Bluetooth link",
                              "TELNOVA Mobile Diag 2 (COM9)",
                              win32::Utf8FromWide(L"Порт Diag (COM3)"),
                              "Desc (COM4)",
                          }));
}

TEST_F(SetupApiPortListTest, KeysAddedWhileRunningAppearAtTheNextEnumeration) {
  std::vector<PortInfo> ports;
  // With no keys the list succeeds and is empty; the same list object then sees a key added
  // afterwards without being rebuilt.
  ASSERT_TRUE(list_.Enumerate(ports));
  EXPECT_TRUE(ports.empty());
  AddDevice({L"0000", kPortsClass, {{L"FriendlyName", REG_SZ, L"TELNOVA Diag (COM5)"}}});
  ASSERT_TRUE(list_.Enumerate(ports));
  EXPECT_EQ(Names(ports), std::vector<std::string>{"TELNOVA Diag (COM5)"});
}

}  // namespace
}  // namespace tandor
