// What each device of a multi-device run sees of the ports: its own, never another's, and a new
// port only while it is away, only when that port is the one unowned port of a kind it lacks.
#include "app/port_claims.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tandor {
namespace {

PortInfo Diag(int com) {
  return {"TELNOVA Mobile Diag Interface (COM" + std::to_string(com) + ")", ""};
}
PortInfo Loader(int com) {
  return {"Qualcomm HS-USB QDLoader 9008 (COM" + std::to_string(com) + ")", ""};
}
PortInfo Programmer(int com) {
  return {"Qualcomm HS-USB Diagnostics 9008 (COM" + std::to_string(com) + ")", ""};
}

std::vector<int> Numbers(const std::vector<PortInfo>& ports) {
  std::vector<int> numbers;
  for (const PortInfo& port : ports)
    numbers.push_back(ComNumberSuffix(port.name));
  return numbers;
}

// Devices 0 and 1 on COM7 and COM9, each seen once while present.
class PortClaimsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(claims_.Claim(7, 0));
    ASSERT_TRUE(claims_.Claim(9, 1));
    claims_.Filter({Diag(7), Diag(9)}, 0);
  }
  PortClaims claims_;
};

TEST_F(PortClaimsTest, ADeviceSeesItsOwnPortsAndOtherPortsButNeverAnotherDevicesPort) {
  EXPECT_FALSE(claims_.Claim(9, 0));
  const PortInfo modem{"USB Modem (COM3)", ""};
  EXPECT_EQ(Numbers(claims_.Filter({modem, Diag(7), Diag(9)}, 0)), (std::vector<int>{3, 7}));
  EXPECT_EQ(Numbers(claims_.Filter({modem, Diag(7), Diag(9)}, 1)), (std::vector<int>{3, 9}));
}

TEST_F(PortClaimsTest, AnAwayDeviceTakesTheOneNewPortOfTheKindItLacks) {
  struct Case {
    const char* name;
    std::vector<PortInfo> present;
    std::vector<int> seen_by_0;
  };
  const Case cases[] = {
      // Device 0 switched to its boot downloader: COM7 gone, COM8 new.
      {"one new download port", {Loader(8), Diag(9)}, {8}},
      // Device 0 is still on the bus: a new port is not its own.
      {"not away", {Diag(7), Loader(8), Diag(9)}, {7}},
      // Two new ports: which is whose cannot be told.
      {"two new ports", {Loader(8), Loader(10)}, {}},
      // Device 0 knows a diagnostic port already: a new one is another device's.
      {"a kind it has", {Diag(11), Diag(9)}, {}},
  };
  for (const Case& test : cases) {
    PortClaims claims;
    ASSERT_TRUE(claims.Claim(7, 0));
    ASSERT_TRUE(claims.Claim(9, 1));
    claims.Filter({Diag(7), Diag(9)}, 0);
    EXPECT_EQ(Numbers(claims.Filter(test.present, 0)), test.seen_by_0) << test.name;
  }
}

TEST_F(PortClaimsTest, ADeviceThatKnowsBothKindsNeverTakesAnotherDevicesNewPort) {
  // Device 0 learned COM8 on its switch.
  EXPECT_EQ(Numbers(claims_.Filter({Loader(8), Diag(9)}, 0)), (std::vector<int>{8}));
  // Away again (its programmer starting) while device 1 switches to COM10.
  EXPECT_TRUE(Numbers(claims_.Filter({Loader(10)}, 0)).empty());
  EXPECT_EQ(Numbers(claims_.Filter({Loader(10)}, 1)), (std::vector<int>{10}));
  // Back as its programmer on the same number.
  EXPECT_EQ(Numbers(claims_.Filter({Programmer(8), Loader(10)}, 0)), (std::vector<int>{8}));
  EXPECT_EQ(claims_.PortsOf(0), (std::vector<int32_t>{7, 8}));
  EXPECT_EQ(claims_.PortsOf(1), (std::vector<int32_t>{9, 10}));
}

TEST_F(PortClaimsTest, ANumberNotedForTheDeviceButNotSeenYetBlocksTakingOthers) {
  // A device in download mode (COM12) that an earlier run noted with COM11.
  PortClaims claims;
  ASSERT_TRUE(claims.Claim(12, 2));
  claims.Filter({Loader(12)}, 2);
  ASSERT_TRUE(claims.Claim(11, 2));
  // Reset after its repair: another device's diagnostic port appears first.
  EXPECT_TRUE(Numbers(claims.Filter({Diag(9)}, 2)).empty());
  EXPECT_EQ(Numbers(claims.Filter({Diag(9), Diag(11)}, 2)), (std::vector<int>{11}));
}

TEST_F(PortClaimsTest, AnOwnerIsAwayWhenNoneOfItsPortsIsPresent) {
  EXPECT_FALSE(claims_.AnyOwnerAway({Diag(7), Diag(9)}));
  EXPECT_TRUE(claims_.AnyOwnerAway({Diag(7)}));
  claims_.Release(1);
  EXPECT_FALSE(claims_.AnyOwnerAway({Diag(7)}));
  EXPECT_FALSE(claims_.OwnerOf(9).has_value());
}

}  // namespace
}  // namespace tandor
