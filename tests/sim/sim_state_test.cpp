// The state document: the shipped sample, a round trip, refusals and the dump.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "sim_fixture.h"

namespace tandor::sim::testing {
namespace {

// Checks the sample against fixed numbers: at least 200 NV items including eight named ids, the
// expected text in slot 8 of the versions, three Wi-Fi calibration files of 200 to 300 bytes each,
// the MAC as text and one EFS path.
TEST(SimState, SampleHoldsWhatAnUpgradeMustPreserve) {
  const DeviceState state = SampleState();
  EXPECT_GE(state.nv_items.size(), 200u);
  for (uint16_t id : {22, 23, 52, 550, 1943, 4678, 8000, 8028})
    EXPECT_TRUE(state.nv_items.contains(id)) << id;
  EXPECT_EQ(state.versions[8], "TELNOVA_RU_RW45PLUSV1.0.0B05");
  EXPECT_EQ(state.wifi_cal_files.size(), 3u);
  for (const Bytes& file : state.wifi_cal_files) {
    EXPECT_GE(file.size(), 200u);
    EXPECT_LE(file.size(), 300u);
  }
  EXPECT_EQ(MacText(state.wifi_mac), "0016A1B2C3D4");
  EXPECT_TRUE(state.efs_files.contains("nv/item_files/rfnv/00020207"));
}

// Every field set here differs from the sample, so the round trip fails if writing or parsing
// drops or defaults any of them; comparing the two JSON texts covers the remaining fields.
TEST(SimState, RoundTripKeepsEverything) {
  DeviceState state = SampleState();
  state.partitions["SBL1"] = NandPartition{Bytes{1, 2, 3}, true};
  state.mode = DeviceMode::kProgrammer;
  state.programmer_reenumerates = false;
  state.supports_version_query = false;
  state.timing.programmer_start_ms = 77;
  state.timing.plug_return_ms = 88;
  DeviceState again;
  std::string error;
  ASSERT_TRUE(ParseDeviceState(DeviceStateJson(state), again, error)) << error;
  EXPECT_EQ(DeviceStateJson(again), DeviceStateJson(state));
  // Item 550 is not changed above, so its read-only access has to come from the sample and survive
  // the text form.
  EXPECT_EQ(again.nv_items.at(550).access, NvAccess::kReadOnly);
  EXPECT_EQ(again.partitions.at("SBL1").data, (Bytes{1, 2, 3}));
  EXPECT_FALSE(again.programmer_reenumerates);
  EXPECT_FALSE(again.supports_version_query);
  EXPECT_EQ(again.timing.programmer_start_ms, 77u);
  EXPECT_EQ(again.timing.plug_return_ms, 88u);
}

TEST(SimState, MalformedDocumentsAreRefusedWithAReasonAndLeaveTheStateAlone) {
  struct Case {
    const char* json;
    const char* reason;
  };
  // Each case pairs a document with a word its error must contain; the truncated "{\"esn\":" only
  // has to fail, since an empty reason is found in any error text.
  for (const Case& c : {Case{"[1,2]", "not an object"}, Case{"{\"mode\":\"flying\"}", "mode"},
                        Case{"{\"wifi_mac\":\"0016\"}", "wifi_mac"},
                        Case{"{\"nv_items\":[{\"id\":70000}]}", "65535"},
                        Case{"{\"nv_items\":[{\"id\":1,\"data\":\"zz\"}]}", "hexadecimal"},
                        Case{"{\"versions\":[\"a\"]}", "nine"}, Case{"{\"esn\":", ""}}) {
    DeviceState state;
    // Setting esn to 42 first lets the check after the parse show that a refused document leaves
    // the target state as it was.
    state.esn = 42;
    std::string error;
    EXPECT_FALSE(ParseDeviceState(c.json, state, error)) << c.json;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.json << ": " << error;
    EXPECT_EQ(state.esn, 42u);
  }
}

// Partitions go in as SYSTEM, SBL1, ZZZ, and the dump must list them as SBL1, SYSTEM, ZZZ, so
// insertion order does not decide the listing.
TEST(SimState, DumpListsPartitionsInAddressOrderWithDigests) {
  DeviceState state = SampleState();
  state.partitions["SYSTEM"] = NandPartition{Bytes{'a', 'b', 'c'}, true};
  // SBL1 is empty and flagged false, yet it is still one of the three listed, so empty partitions
  // are dumped, not skipped.
  state.partitions["SBL1"] = NandPartition{Bytes{}, false};
  state.partitions["ZZZ"] = NandPartition{Bytes{1}, true};
  state.phase_log = {"normal", "switch-to-downloader"};
  const auto dump = nlohmann::json::parse(DeviceDumpJson(state));
  ASSERT_EQ(dump["partitions"].size(), 3u);
  EXPECT_EQ(dump["partitions"][0]["name"], "SBL1");
  EXPECT_EQ(dump["partitions"][1]["name"], "SYSTEM");
  EXPECT_EQ(dump["partitions"][1]["size"], 3);
  // The SHA-256 of the three bytes a, b, c, in lower-case hexadecimal.
  EXPECT_EQ(dump["partitions"][1]["sha256"],
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(dump["partitions"][2]["name"], "ZZZ");
  EXPECT_EQ(dump["phases"][1], "switch-to-downloader");
  EXPECT_EQ(dump["wifi_mac"], "0016A1B2C3D4");
  // Still the sample's normal mode, because only partitions and the phase log were changed.
  EXPECT_EQ(dump["mode"], "normal");
  EXPECT_EQ(dump["versions"][8], "TELNOVA_RU_RW45PLUSV1.0.0B05");
  EXPECT_EQ(dump["wifi_cal_files"].size(), 3u);
  EXPECT_FALSE(dump["nv_items"].empty());
  EXPECT_FALSE(dump["efs_files"].empty());
}

}  // namespace
}  // namespace tandor::sim::testing
