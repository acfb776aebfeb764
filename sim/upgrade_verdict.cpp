/*
 * Loads the package's download.xml into a configuration, then builds six verdict lines comparing
 * the device after the upgrade with the package files and with the device before it. The
 * configuration decides three of them: which partitions must equal their image files byte for
 * byte, and which NV item ids and EFS paths must be unchanged. The Wi-Fi MAC, the calibration
 * files and the firmware are compared directly between the two states. If the configuration cannot
 * be loaded, one failed "package" line replaces all six. VerdictText and VerdictPassed only read
 * the finished lines.
 */
#include "upgrade_verdict.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>

#include "config/download_service_config.h"
#include "config/xml_doc.h"
#include "platform/text_format.h"

namespace tandor::sim {

namespace {

// `ok` only says whether the file opened; a file that did not open yields empty bytes.
Bytes ReadFile(const std::filesystem::path& path, bool& ok) {
  std::ifstream file(path, std::ios::binary);
  ok = static_cast<bool>(file);
  return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

VerdictLine PartitionsLine(const DeviceState& after, const DownloadServiceConfig& config,
                           const std::string& package_dir) {
  size_t equal = 0;
  std::vector<std::string> differing;
  for (const ImageEntry& image : config.ITEM_DOWNLOAD_FILElIST) {
    const std::string name = image.PartitionName();
    // Keeps what follows the last backslash, so "images\boot.img" gives "boot.img"; with no
    // backslash rfind returns npos, npos + 1 wraps to 0, and the whole path is kept.
    const std::string file = image.file_path.substr(image.file_path.rfind('\\') + 1);
    bool read = false;
    const Bytes package = ReadFile(std::filesystem::path(package_dir) / file, read);
    const auto partition = after.partitions.find(name);
    // A partition counts as equal only if the package file was read, the partition exists, its
    // flashing completed and its bytes match exactly; in any other case its name is listed as
    // differing.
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
  // An empty image list fails the line, so a package naming no images cannot pass.
  return {"partitions", detail, equal == total && total > 0};
}

// The NV items the configuration keeps across an upgrade; the device's others are the firmware's
// own, which flashing resets.
std::set<uint16_t> KeptNvItems(const DownloadServiceConfig& config) {
  std::set<uint16_t> ids;
  auto add = [&ids](const std::vector<int32_t>& list) {
    for (int32_t id : list)
      ids.insert(static_cast<uint16_t>(id));
  };
  // Option 0 keeps nothing, 1 keeps the RF list, and 2 also keeps the common list plus the lock
  // list when lock data is saved; the set drops duplicate ids.
  if (config.ITEM_NVOPTION == 0) return ids;
  add(config.ITEM_RFNV);
  if (config.ITEM_NVOPTION == 2) add(config.ITEM_COMMONNV);
  if (config.ITEM_NVOPTION == 2 && config.ITEM_SAVELOCKDATA != 0) add(config.ITEM_LOCKNV);
  return ids;
}

std::set<std::string> KeptEfsFiles(const DownloadServiceConfig& config) {
  std::set<std::string> paths;
  if (config.ITEM_NVOPTION == 0) return paths;
  for (int32_t id : config.ITEM_EFS_RFNV)
    paths.insert(Format("nv/item_files/rfnv/%08d", id));
  for (const EfsItemPath& pair : config.ITEM_EFS_RFNV_OVER6W)
    paths.insert(pair.path);
  return paths;
}

// An item missing from the store reads as inactive; the data of an inactive item is never seen.
bool SameNvItem(const NvItem* before, const NvItem* after) {
  const NvAccess before_access = before ? before->access : NvAccess::kInactive;
  const NvAccess after_access = after ? after->access : NvAccess::kInactive;
  if (before_access != after_access) return false;
  // Data is compared only when both accesses are equal and active, and a null pointer reads as
  // inactive, so both items exist whenever they are dereferenced.
  return before_access == NvAccess::kInactive || before->data == after->data;
}

VerdictLine NvLine(const DeviceState& before, const DeviceState& after,
                   const DownloadServiceConfig& config) {
  const std::set<uint16_t> ids = KeptNvItems(config);
  size_t differing = 0;
  std::string first;
  for (uint16_t id : ids) {
    if (SameNvItem(before.FindNv(id), after.FindNv(id))) continue;
    // Only the first differing id is named, e.g. "3 of the 5 kept items as before the upgrade,
    // first item 42".
    if (differing++ == 0) first = Format(", first item %u", static_cast<unsigned>(id));
  }
  return {"NV items",
          Format("%zu of the %zu kept items as before the upgrade", ids.size() - differing,
                 ids.size()) +
              first,
          differing == 0};
}

const EfsFile* FindEfsFile(const DeviceState& state, const std::string& path) {
  const auto found = state.efs_files.find(path);
  return found == state.efs_files.end() ? nullptr : &found->second;
}

// The bytes decide: the firmware reads an item written back as a regular file (the tool writes
// items of more than 105 bytes that way onto a freshly flashed file system) like the item itself.
bool SameEfsFile(const EfsFile* before, const EfsFile* after) {
  // A path missing both before and after counts as unchanged; a path missing on just one side
  // counts as differing.
  if (before == nullptr || after == nullptr) return before == after;
  return before->data == after->data;
}

VerdictLine EfsLine(const DeviceState& before, const DeviceState& after,
                    const DownloadServiceConfig& config) {
  const std::set<std::string> paths = KeptEfsFiles(config);
  size_t present = 0;
  size_t equal = 0;
  for (const std::string& path : paths) {
    // `present` counts only the files that existed before and is shown in parentheses; the line
    // passes only when every kept path compares equal.
    if (FindEfsFile(before, path) != nullptr) ++present;
    if (SameEfsFile(FindEfsFile(before, path), FindEfsFile(after, path))) ++equal;
  }
  return {"EFS files",
          Format("%zu of the %zu kept paths as before the upgrade (%zu files)", equal, paths.size(),
                 present),
          equal == paths.size()};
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
  // The running version is the last one in after.versions; the line passes only in normal mode,
  // with the version list exactly as `before` expected it to be after a flash.
  const bool upgraded =
      after.mode == DeviceMode::kNormal && after.versions == before.versions_after_flash;
  return {"firmware", running + " in " + ModeName(after.mode) + " mode", upgraded};
}

// The package's download.xml read with its image folder pointed at the package, as the tool's
// start-up points it at the folder it unpacked the package into. false: `error` says why.
bool LoadPackageConfig(const std::string& package_dir, DownloadServiceConfig& config,
                       std::string& error) {
  const std::filesystem::path source = std::filesystem::path(package_dir) / "download.xml";
  // The edits go to a randomly named copy in the temp directory, so the package's own download.xml
  // is left as it is.
  const std::filesystem::path copy = std::filesystem::temp_directory_path() /
                                     Format("tandor-verdict-%u.xml", std::random_device{}());
  std::error_code ignored;
  XmlDoc doc;
  // The chain stops at the first step that fails, and copy errors go into `ignored` instead of
  // throwing.
  const bool rewritten =
      std::filesystem::copy_file(source, copy, std::filesystem::copy_options::overwrite_existing,
                                 ignored) &&
      doc.Load(copy.string()) && doc.FindElem("DOWNLOADBL") && doc.IntoElem() &&
      doc.FindElem("ITEM_VERSIONFILE_PATH") && doc.SetData(package_dir) && doc.Save(copy.string());
  // Loading succeeds only if Load returns 1 and the config marks itself loaded; the copy is
  // removed in either case.
  const bool loaded = rewritten && config.Load(copy.string()) == 1 && config.loaded == 1;
  std::filesystem::remove(copy, ignored);
  if (!loaded) error = "cannot read " + source.string() + ": " + config.LoadError();
  return loaded;
}

}  // namespace

std::vector<VerdictLine> UpgradeVerdict(const DeviceState& before, const DeviceState& after,
                                        const std::string& package_dir) {
  DownloadServiceConfig config;
  std::string error;
  // On a failed load VerdictPassed sees just one failed line.
  if (!LoadPackageConfig(package_dir, config, error)) return {{"package", error, false}};
  return {PartitionsLine(after, config, package_dir),
          NvLine(before, after, config),
          EfsLine(before, after, config),
          MacLine(before, after),
          CalibrationLine(before, after),
          FirmwareLine(before, after)};
}

std::string VerdictText(const std::vector<VerdictLine>& lines) {
  std::string text;
  for (const VerdictLine& line : lines) {
    // The subject is padded to 12 columns and the status to 7, e.g. "  partitions   ok      3 of 3
    // equal to the package files".
    text += Format("  %-12s %-7s %s\n", line.subject.c_str(), line.ok ? "ok" : "FAILED",
                   line.detail.c_str());
  }
  return text;
}

bool VerdictPassed(const std::vector<VerdictLine>& lines) {
  // An empty list counts as passed, because all_of holds over no lines.
  return std::all_of(lines.begin(), lines.end(), [](const VerdictLine& line) { return line.ok; });
}

}  // namespace tandor::sim
