// The Windows half of the Wine bridge: the ports of a state become Ports-class devices that the
// tool's own SetupAPI port list finds under their friendly names, and leave it again; keys the
// bridge did not make are never touched. Windows keeps that part of the registry to itself, so
// outside Wine the test is skipped.
#include "registry_ports.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/win32/setupapi_port_list.h"
#include "platform/win32/wine.h"

namespace tandor::sim {
namespace {

// A key the test makes under HKLM itself, outside the bridge; TearDown deletes it again.
constexpr wchar_t kForeignKey[] = L"System\\CurrentControlSet\\Enum\\ROOT\\PORTS\\TANDORFOREIGN";

// Reads the names through the tool's own SetupAPI enumeration and sorts them, so the enumeration
// order does not matter; EXPECT is used because ASSERT cannot return a value.
std::vector<std::string> ListedNames() {
  SetupApiPortList list;
  std::vector<PortInfo> ports;
  EXPECT_TRUE(list.Enumerate(ports));
  std::vector<std::string> names;
  for (const PortInfo& port : ports)
    names.push_back(port.name);
  std::sort(names.begin(), names.end());
  return names;
}

class RegistryPortsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skips outside Wine; RemoveAll clears ports left by earlier runs, so each test starts with
    // none.
    if (!testing::RunningUnderWine()) GTEST_SKIP() << "Windows' device registry is not writable";
    ASSERT_TRUE(RegistryPorts::RemoveAll());
  }
  void TearDown() override {
    // TearDown runs after a skipped SetUp too, hence the same check here.
    if (!testing::RunningUnderWine()) return;
    RegistryPorts::RemoveAll();
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kForeignKey);
  }
};

TEST_F(RegistryPortsTest, PortsOfTheStateAreListedByTheirFriendlyNamesThenLeave) {
  const BridgeState two{.generation = 1,
                        .ports = {{.com = 7, .name = "TELNOVA Mobile Diag Interface (COM7)"},
                                  {.com = 12, .name = "Порт диагностики (COM12)"}}};
  // The Cyrillic name checks that non-ASCII friendly names survive the round trip.
  ASSERT_TRUE(RegistryPorts::Apply(two));
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"TELNOVA Mobile Diag Interface (COM7)",
                                                     "Порт диагностики (COM12)"}));

  const BridgeState renamed{
      .generation = 2, .ports = {{.com = 7, .name = "Qualcomm HS-USB Diagnostics 9008 (COM7)"}}};
  // Applying a state replaces the previous one: COM12 goes and COM7 takes its new name.
  ASSERT_TRUE(RegistryPorts::Apply(renamed));
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"Qualcomm HS-USB Diagnostics 9008 (COM7)"}));

  // An empty state removes every port the bridge made.
  ASSERT_TRUE(RegistryPorts::Apply(BridgeState{.generation = 3, .ports = {}, .exit = false}));
  EXPECT_TRUE(ListedNames().empty());
}

TEST_F(RegistryPortsTest, KeysTheBridgeDidNotMakeStay) {
  HKEY key = nullptr;
  ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kForeignKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // With a class GUID and a friendly name the key is listed like a port, as the final expectation
  // checks.
  const std::wstring guid = L"{4D36E978-E325-11CE-BFC1-08002BE10318}";
  const std::wstring name = L"Someone else's port (COM3)";
  ::RegSetValueExW(key, L"ClassGUID", 0, REG_SZ, reinterpret_cast<const BYTE*>(guid.c_str()),
                   static_cast<DWORD>((guid.size() + 1) * sizeof(wchar_t)));
  ::RegSetValueExW(key, L"FriendlyName", 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                   static_cast<DWORD>((name.size() + 1) * sizeof(wchar_t)));
  ::RegCloseKey(key);

  ASSERT_TRUE(RegistryPorts::Apply(
      BridgeState{.generation = 1, .ports = {{.com = 7, .name = "Diag (COM7)"}}}));
  // RemoveAll removes only the bridge's own ports, so the foreign entry must still be listed.
  ASSERT_TRUE(RegistryPorts::RemoveAll());

  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"Someone else's port (COM3)"}));
}

}  // namespace
}  // namespace tandor::sim
