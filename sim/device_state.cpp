/*
 * Lookup, wiping and ordering helpers for DeviceState, plus text names for modes and NV access
 * kinds. Each parser tries every enum value through its name function, so a name parses only if it
 * exactly matches what the name function prints.
 */
#include "device_state.h"

#include <algorithm>

#include "platform/text_format.h"

namespace tandor::sim {

const NvItem* DeviceState::FindNv(uint16_t id) const {
  const auto it = nv_items.find(id);
  return it == nv_items.end() ? nullptr : &it->second;
}

// Removes active and inactive NV items but keeps read-only and silent ones. The device-side NV and
// calibration copies, partitions and versions are not touched, so those copies outlive the wipe.
void DeviceState::WipeCalibration() {
  std::erase_if(nv_items, [](const auto& entry) {
    return entry.second.access == NvAccess::kActive || entry.second.access == NvAccess::kInactive;
  });
  efs_files.clear();
  wifi_mac.fill(0);
  wifi_cal_files.clear();
}

std::vector<std::string> DeviceState::PartitionsInAddressOrder() const {
  std::vector<std::string> names;
  for (const std::string& name : partition_order) {
    if (partitions.contains(name)) names.push_back(name);
  }
  // Partitions absent from partition_order follow in the map's key order, that is, alphabetically.
  // Names listed in partition_order but not present in partitions are skipped.
  for (const auto& [name, partition] : partitions) {
    if (std::ranges::find(names, name) == names.end()) names.push_back(name);
  }
  return names;
}

std::string ModeName(DeviceMode mode) {
  switch (mode) {
    case DeviceMode::kNormal:
      return "normal";
    case DeviceMode::kBootDownloader:
      return "boot-downloader";
    case DeviceMode::kProgrammer:
      return "programmer";
    case DeviceMode::kRebooting:
      return "rebooting";
  }
  // Reached only for a value outside the declared enumerators, which then reads as normal.
  return "normal";
}

std::optional<DeviceMode> ParseModeName(const std::string& name) {
  for (DeviceMode mode : {DeviceMode::kNormal, DeviceMode::kBootDownloader, DeviceMode::kProgrammer,
                          DeviceMode::kRebooting}) {
    if (ModeName(mode) == name) return mode;
  }
  return std::nullopt;
}

std::string NvAccessName(NvAccess access) {
  switch (access) {
    case NvAccess::kActive:
      return "active";
    case NvAccess::kInactive:
      return "inactive";
    case NvAccess::kReadOnly:
      return "read-only";
    case NvAccess::kSilent:
      return "silent";
  }
  return "active";
}

std::optional<NvAccess> ParseNvAccessName(const std::string& name) {
  for (NvAccess access :
       {NvAccess::kActive, NvAccess::kInactive, NvAccess::kReadOnly, NvAccess::kSilent}) {
    if (NvAccessName(access) == name) return access;
  }
  return std::nullopt;
}

// Upper-case hex with no separators, two digits per byte: {0x00,0x1A,0x2B,0x3C,0x4D,0x5E} gives
// "001A2B3C4D5E".
std::string MacText(const std::array<uint8_t, 6>& mac) {
  std::string text;
  for (uint8_t byte : mac)
    text += Format("%02X", byte);
  return text;
}

}  // namespace tandor::sim
