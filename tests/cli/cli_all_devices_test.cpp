// update --all and station as other tools run them: tandor-update against tandor-sim serving
// several devices, both as real programs.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "package/backup_store.h"
#include "sim_harness.h"
#include "simulated_device_set.h"

namespace tandor::testing {
namespace {

class CliAllDevicesTest : public SimHarness {
 protected:
  // The devices as tandor-sim makes them from the sample.
  static std::vector<sim::DeviceState> Before(int count) {
    std::vector<sim::DeviceState> states;
    std::string error;
    EXPECT_TRUE(sim::DeriveDeviceStates(SampleState(), count, 0, states, error)) << error;
    return states;
  }

  // Stops the simulator; every device as its dump left it.
  std::vector<sim::DeviceState> StopSimDevices(const std::string& dump) {
    EXPECT_EQ(sim_->Stop(), 0) << sim_->Errors() << sim_->Output();
    sim_.reset();
    std::vector<sim::DeviceState> states;
    std::string error;
    EXPECT_TRUE(sim::LoadDeviceStates(Path(dump).string(), states, error)) << error;
    return states;
  }

  std::filesystem::path Store() const { return Path("state") / "tandor-update" / "backups"; }

  // tandor-sim with every device unplugged: no port to wait for.
  void StartAbsentSim(const std::string& dump, const std::string& devices) {
    sim_ = std::make_unique<ChildProcess>(
        TANDOR_SIM_BINARY,
        std::vector<std::string>{"--registry", Path("ports").string(), "--state",
                                 TANDOR_SIM_SAMPLE_STATE, "--dump", Path(dump).string(),
                                 "--time-scale", kSimTimeScale, "--devices", devices, "--absent"},
        std::vector<std::string>{}, dir_.path(), "sim-" + dump);
    ASSERT_TRUE(sim_->started());
    OutputLines output(*sim_);
    ASSERT_TRUE(output.WaitFor("ready", kRegistryWaitMs)) << sim_->Output() << sim_->Errors();
  }
};

// Three devices, the third failing in the middle of an image: two are upgraded, the third keeps
// its data in a backup of its own; the next update --all repairs it from there. Every device's
// dump holds its own data and no other's (the simulator's verdicts judge the partitions).
TEST_F(CliAllDevicesTest, UpdateAllUpgradesTwoKeepsTheThirdsBackupAndTheNextRunRepairsIt) {
  std::vector<std::string> options = kJudged;
  options.insert(options.end(), {"--devices", "3", "--fault", "3:disconnect=image:DSP2:200000"});
  StartSim(TANDOR_SIM_SAMPLE_STATE, "all.json", options);
  ASSERT_TRUE(WaitForPort("(COM11)"));
  const ToolRun first = Tool({"update", "--all", "--yes", "--lang", "en"}, "all-first");
  EXPECT_EQ(first.status, 4) << first.out << first.err;
  EXPECT_NE(first.out.find("2 of 3 devices upgraded."), std::string::npos) << first.out;
  const std::vector<StoredBackup> kept = BackupStore(Store()).List();
  ASSERT_EQ(kept.size(), 3u);
  std::set<std::string> owners;
  size_t unrestored = 0;
  for (const StoredBackup& backup : kept) {
    ASSERT_TRUE(backup.manifest);
    owners.insert(backup.manifest->device.imei);
    if (!backup.restored) {
      ++unrestored;
      EXPECT_EQ(backup.manifest->device.imei, "312345678901275");
      EXPECT_NE(first.out.find(backup.folder), std::string::npos) << first.out;
    }
  }
  EXPECT_EQ(owners.size(), 3u);
  EXPECT_EQ(unrestored, 1u);
  // One device in the work folder's "SaveNV" could not be every device's: it stays empty.
  EXPECT_FALSE(std::filesystem::exists(Path("work") / "SaveNV"));

  // The two upgraded devices back in their firmware, the third in its boot downloader.
  ASSERT_TRUE(WaitForPort("(COM7)") && WaitForPort("(COM9)") && WaitForPort("(COM12)"));
  const ToolRun second = Tool({"update", "--all", "--yes", "--lang", "en"}, "all-second");
  EXPECT_EQ(second.status, 0) << second.out << second.err;
  EXPECT_NE(second.out.find("3 of 3 devices upgraded."), std::string::npos) << second.out;
  for (const StoredBackup& backup : BackupStore(Store()).List())
    EXPECT_TRUE(backup.restored);
  ASSERT_TRUE(WaitForPort("(COM11)"));
  const std::vector<sim::DeviceState> before = Before(3);
  const std::vector<sim::DeviceState> after = StopSimDevices("all.json");
  ASSERT_EQ(after.size(), 3u);
  for (size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE("device " + std::to_string(k + 1));
    ExpectUpgraded(before[k], after[k]);
  }
}

// With --json every event names its device: channel, port and identity.
TEST_F(CliAllDevicesTest, JsonEventsNameTheChannelPortAndIdentity) {
  StartSim(TANDOR_SIM_SAMPLE_STATE, "json.json", {"--devices", "2"});
  ASSERT_TRUE(WaitForPort("(COM9)"));
  const ToolRun run = Tool({"update", "--all", "--yes", "--json"}, "all-json");
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  std::set<std::pair<int, int>> devices;
  std::map<int, std::string> imei_of_channel;
  size_t results = 0;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    const nlohmann::json event = nlohmann::json::parse(line, nullptr, false);
    ASSERT_TRUE(event.is_object()) << line;
    ASSERT_TRUE(event.contains("channel") && event.contains("port")) << line;
    if (event["port"].is_null()) continue;  // a message of the whole run
    const int channel = event["channel"].get<int>();
    devices.insert({channel, std::stoi(event["port"].get<std::string>().substr(3))});
    // Once known, a channel's identity never changes: no event of one device names another.
    if (event.contains("identity")) {
      const std::string imei = event["identity"]["imei"];
      EXPECT_EQ(imei_of_channel.try_emplace(channel, imei).first->second, imei) << line;
    }
    if (event["type"] == "result") {
      ++results;
      EXPECT_EQ(event["exit_status"], 0) << line;
      EXPECT_TRUE(event.contains("identity")) << line;
    }
  }
  EXPECT_EQ(results, 2u);
  EXPECT_TRUE(devices.contains({0, 7}) && devices.contains({1, 9})) << run.out;
  ASSERT_EQ(imei_of_channel.size(), 2u) << run.out;
  EXPECT_NE(imei_of_channel[0], imei_of_channel[1]);
  // No event of one device carries the other's numbers.
  for (const auto& [channel, port] : devices) {
    EXPECT_TRUE(port == 7 + 2 * channel || port == 8 + 2 * channel) << channel << " " << port;
  }
  StopSimDevices("json.json");
}

// The station upgrades each device as it is plugged in, once: a device that comes back with the
// new firmware is reported done; the results file holds one record per device. Ctrl-C ends it.
TEST_F(CliAllDevicesTest, StationUpgradesEachPluggedDeviceOnceAndRecordsIt) {
  StartAbsentSim("station.json", "2");
  const std::filesystem::path results = Path("results.jsonl");
  auto tool = StartTool({"station", "--lang", "en", "--results", results.string()}, "station");
  OutputLines output(*tool);
  ASSERT_TRUE(output.WaitFor("Station ready", kToolWaitMs)) << tool->Output() << tool->Errors();
  sim_->Signal(SIGUSR2);
  ASSERT_TRUE(output.WaitFor("COM7 IMEI 312345678901234: upgraded", kToolWaitMs))
      << tool->Output() << tool->Errors();
  sim_->Signal(SIGUSR2);
  ASSERT_TRUE(output.WaitFor("COM9 IMEI 312345678901259: upgraded", kToolWaitMs))
      << tool->Output() << tool->Errors();
  // Device 1 out and in again.
  sim_->Signal(SIGUSR1);
  ASSERT_TRUE(WaitForPort("(COM9)"));
  sim_->Signal(SIGUSR2);
  ASSERT_TRUE(output.WaitFor("COM7 IMEI 312345678901234: upgraded already", kToolWaitMs))
      << tool->Output() << tool->Errors();
  tool->Signal(SIGINT);
  const ToolRun ended = Finish(*tool);
  EXPECT_EQ(ended.status, 0) << ended.out << ended.err;
  EXPECT_NE(ended.out.find("Stopping: waiting for 0 running upgrades"), std::string::npos)
      << ended.out;

  std::ifstream file(results);
  std::vector<nlohmann::json> records;
  for (std::string line; std::getline(file, line);)
    records.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(records.size(), 2u);
  std::set<std::string> imeis;
  for (const nlohmann::json& record : records) {
    EXPECT_EQ(record["result"], "upgraded");
    EXPECT_FALSE(record["time"].get<std::string>().empty());
    EXPECT_FALSE(record["old_firmware"].get<std::string>().empty());
    EXPECT_FALSE(record["backup_folder"].get<std::string>().empty());
    imeis.insert(record["imei"].get<std::string>());
  }
  EXPECT_EQ(imeis, (std::set<std::string>{"312345678901234", "312345678901259"}));
  const std::vector<sim::DeviceState> before = Before(2);
  const std::vector<sim::DeviceState> after = StopSimDevices("station.json");
  ASSERT_EQ(after.size(), 2u);
  for (size_t k = 0; k < 2; ++k)
    ExpectDataAsBefore(before[k], after[k]);
}

}  // namespace
}  // namespace tandor::testing
