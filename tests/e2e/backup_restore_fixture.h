// The service on the simulated device with a message table whose texts name their keys
// ("[ID_ERROR_RESTORENV]"), so that tests can tell which key was reported, and the views of the
// device data that a backup must keep: the NV items, EFS files, MAC and calibration files the
// shipped configuration names.
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "message_texts.h"
#include "platform/text_format.h"
#include "service/channel_probe.h"
#include "service_fixture.h"

namespace tandor::testing {

// How an NV item reads: its data, or nothing when it is not active (never stored, inactive) or
// never answers.
inline std::optional<sim::Bytes> NvReads(const DeviceState& state, int32_t id) {
  const sim::NvItem* item = state.FindNv(static_cast<uint16_t>(id));
  if (item == nullptr || item->access == sim::NvAccess::kInactive ||
      item->access == sim::NvAccess::kSilent) {
    return std::nullopt;
  }
  return item->data;
}

class BackupRestoreTest : public ServiceTest {
 protected:
  void SetUp() override { Restart(SampleState()); }

  void Restart(DeviceState state, SimulationOptions options = {}) {
    StartDevice(std::move(state), std::move(options));
    UseKeyNamingMessages(service_->messages(), work_.path());
  }

  // What the device watcher does before an operation: open the port and look at the device.
  void Probe(int com = kDiagCom) {
    std::string summary;
    ASSERT_TRUE(ProbeChannel(service_->Channel(0), com, summary));
  }

  int32_t Run(OperationMode mode) { return service_->Download(Request(mode)); }

  std::filesystem::path Backup(const std::string& name) const { return backup_.path() / name; }

  // The device as flashing the EFS partition leaves it, the device-side calibration copy gone too,
  // so that only the tool's backup can bring the data back.
  DeviceState WipedDevice() {
    DeviceState state = device_->Snapshot();
    state.WipeCalibration();
    state.device_cal_backup.clear();
    state.device_cal_backup_valid = false;
    return state;
  }

  // Every NV id the shipped configuration saves, in file order.
  std::vector<int32_t> SavedNvIds() const {
    const DownloadServiceConfig& settings = service_->config();
    std::vector<int32_t> ids = settings.ITEM_RFNV;
    ids.insert(ids.end(), settings.ITEM_COMMONNV.begin(), settings.ITEM_COMMONNV.end());
    ids.insert(ids.end(), settings.ITEM_LOCKNV.begin(), settings.ITEM_LOCKNV.end());
    return ids;
  }

  // Local EFS item file name -> device path, for every item the configuration names.
  std::map<std::string, std::string> EfsItemPaths() const {
    std::map<std::string, std::string> paths;
    for (int32_t id : service_->config().ITEM_EFS_RFNV) {
      paths[Format("%08d", id)] = Format("nv/item_files/rfnv/%08d", id);
    }
    for (const EfsItemPath& pair : service_->config().ITEM_EFS_RFNV_OVER6W) {
      paths[Format("%08d", pair.item)] = pair.path;
    }
    return paths;
  }

  // The data a backup keeps, as the device holds it now.
  struct KeptData {
    std::map<int32_t, std::optional<sim::Bytes>> nv;
    std::map<std::string, std::optional<sim::Bytes>> efs;
    std::array<uint8_t, 6> mac{};
    std::vector<sim::Bytes> cal_files;
    bool operator==(const KeptData&) const = default;
  };
  KeptData Kept() {
    const DeviceState state = device_->Snapshot();
    KeptData kept;
    for (int32_t id : SavedNvIds())
      kept.nv[id] = NvReads(state, id);
    for (const auto& [name, path] : EfsItemPaths()) {
      const auto file = state.efs_files.find(path);
      kept.efs[path] = file == state.efs_files.end() ? std::nullopt
                                                     : std::optional<sim::Bytes>(file->second.data);
    }
    kept.mac = state.wifi_mac;
    kept.cal_files = state.wifi_cal_files;
    return kept;
  }
};

}  // namespace tandor::testing
