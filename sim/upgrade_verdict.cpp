#include "upgrade_verdict.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "config/download_service_config.h"
#include "config/path_text.h"
#include "platform/text_format.h"

namespace tandor::sim {

namespace {

Bytes ReadFile(const std::filesystem::path& path, bool& ok) {
  std::ifstream file(path, std::ios::binary);
  ok = static_cast<bool>(file);
  return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

VerdictLine PartitionsLine(const DeviceState& after, const std::string& package_dir) {
  DownloadServiceConfig config;
  const std::string xml = (std::filesystem::path(package_dir) / "download.xml").string();
  if (config.Load(xml) != 1 || config.loaded != 1) {
    return {"partitions", "cannot read " + xml + ": " + config.LoadError(), false};
  }
  size_t equal = 0;
  std::vector<std::string> differing;
  for (const ImageEntry& image : config.ITEM_DOWNLOAD_FILElIST) {
    const std::string name = image.PartitionName();
    const std::string file = image.file_path.substr(image.file_path.rfind('\\') + 1);
    bool read = false;
    const Bytes package = ReadFile(std::filesystem::path(package_dir) / file, read);
    const auto partition = after.partitions.find(name);
    if (read && partition != after.partitions.end() && partition->second.complete &&
        partition->second.data == package) {
      ++equal;
    } else {
      differing.push_back(name);
    }
  }
  const size_t total = config.ITEM_DOWNLOAD_FILElIST.size();
  std::string detail = Format("%zu of %zu equal to the package files", equal, total);
  for (const std::string& name : differing)
    detail += ", " + name + " differs";
  return {"partitions", detail, equal == total && total > 0};
}

// An item missing from the store reads as inactive; the data of an inactive item is never seen.
bool SameNvItem(const NvItem* before, const NvItem* after) {
  const NvAccess before_access = before ? before->access : NvAccess::kInactive;
  const NvAccess after_access = after ? after->access : NvAccess::kInactive;
  if (before_access != after_access) return false;
  return before_access == NvAccess::kInactive || before->data == after->data;
}

VerdictLine NvLine(const DeviceState& before, const DeviceState& after) {
  std::set<uint16_t> ids;
  for (const auto& [id, item] : before.nv_items)
    ids.insert(id);
  for (const auto& [id, item] : after.nv_items)
    ids.insert(id);
  size_t differing = 0;
  std::string first;
  for (uint16_t id : ids) {
    if (SameNvItem(before.FindNv(id), after.FindNv(id))) continue;
    if (differing++ == 0) first = Format(", first item %u", static_cast<unsigned>(id));
  }
  return {"NV items",
          Format("%zu of %zu as before the upgrade", ids.size() - differing, ids.size()) + first,
          differing == 0};
}

VerdictLine EfsLine(const DeviceState& before, const DeviceState& after) {
  size_t equal = 0;
  for (const auto& [path, file] : before.efs_files) {
    const auto found = after.efs_files.find(path);
    if (found != after.efs_files.end() && found->second.kind == file.kind &&
        found->second.data == file.data) {
      ++equal;
    }
  }
  const bool same =
      equal == before.efs_files.size() && after.efs_files.size() == before.efs_files.size();
  return {"EFS files",
          Format("%zu of %zu as before the upgrade (%zu on the device)", equal,
                 before.efs_files.size(), after.efs_files.size()),
          same};
}

VerdictLine MacLine(const DeviceState& before, const DeviceState& after) {
  const bool same = before.wifi_mac == after.wifi_mac;
  return {"Wi-Fi MAC",
          MacText(after.wifi_mac) +
              (same ? " as before" : " (before: " + MacText(before.wifi_mac) + ")"),
          same};
}

VerdictLine CalibrationLine(const DeviceState& before, const DeviceState& after) {
  const bool same = before.wifi_cal_files == after.wifi_cal_files;
  return {"calibration",
          Format("%zu Wi-Fi calibration files, ", after.wifi_cal_files.size()) +
              (same ? "as before" : "different from before"),
          same};
}

VerdictLine FirmwareLine(const DeviceState& before, const DeviceState& after) {
  const std::string& running = after.versions.back();
  const bool upgraded =
      after.mode == DeviceMode::kNormal && after.versions == before.versions_after_flash;
  return {"firmware", running + " in " + ModeName(after.mode) + " mode", upgraded};
}

}  // namespace

std::vector<VerdictLine> UpgradeVerdict(const DeviceState& before, const DeviceState& after,
                                        const std::string& package_dir) {
  return {PartitionsLine(after, package_dir),
          NvLine(before, after),
          EfsLine(before, after),
          MacLine(before, after),
          CalibrationLine(before, after),
          FirmwareLine(before, after)};
}

std::string VerdictText(const std::vector<VerdictLine>& lines) {
  std::string text;
  for (const VerdictLine& line : lines) {
    text += Format("  %-12s %-7s %s\n", line.subject.c_str(), line.ok ? "ok" : "FAILED",
                   line.detail.c_str());
  }
  return text;
}

bool VerdictPassed(const std::vector<VerdictLine>& lines) {
  return std::all_of(lines.begin(), lines.end(), [](const VerdictLine& line) { return line.ok; });
}

}  // namespace tandor::sim
