#include "service/backup_check.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <utility>

#include "config/path_text.h"
#include "device/nv_items.h"
#include "device/wifi_mac.h"
#include "platform/code_page.h"
#include "platform/data_files.h"
#include "platform/sha256.h"
#include "platform/text_format.h"
#include "service/backup_items.h"
#include "service/backup_layout.h"
#include "service/nv_backup_file.h"

namespace tandor {

namespace {

namespace fs = std::filesystem;

constexpr size_t kLargestManifest = size_t{1} << 20;
// EFS item files are a few bytes to a few kilobytes; the largest regular file among them is far
// below this. A bigger file is no calibration item, and streaming it would not end.
constexpr size_t kLargestEfsFile = size_t{256} << 10;
// Calibration files are a few hundred bytes each, numbered with one byte.
constexpr size_t kLargestCalFile = size_t{64} << 10;
constexpr int kLastCalFileNumber = 255;
// Items a backup without a manifest may lack after its last record; the device may not hold the
// last few items of the lists.
constexpr size_t kMostMissingAtTheEnd = 16;

bool ValidUtf8(std::string_view text) {
  return Utf16ToUtf8(Utf8ToUtf16(text)) == text;
}

// An entry's name as UTF-8; nothing when the name is not valid text. A POSIX name is any bytes;
// a Windows name is UTF-16.
[[maybe_unused]] std::optional<std::string> NameText(const std::string& native) {
  if (!ValidUtf8(native)) return std::nullopt;
  return native;
}
[[maybe_unused]] std::optional<std::string> NameText(const std::wstring& native) {
  return Utf16ToUtf8(std::u16string(native.begin(), native.end()));
}

std::optional<std::string> EntryName(const fs::path& path) {
  return NameText(path.filename().native());
}

std::optional<int> CalFileNumber(const std::string& name) {
  if (name.empty() || name.size() > 3 || name.front() == '0') return std::nullopt;
  int number = 0;
  for (char digit : name) {
    if (digit < '0' || digit > '9') return std::nullopt;
    number = number * 10 + (digit - '0');
  }
  if (number < 1 || number > kLastCalFileNumber) return std::nullopt;
  return number;
}

// Reads a backup folder and checks it as it goes; the first problem ends the load.
class BackupLoader {
 public:
  BackupLoader(const std::string& folder, int channel, const DownloadServiceConfig& settings)
      : root_(PathFromText(folder)), channel_(channel), settings_(settings) {
    contents_.folder = folder;
  }

  std::optional<BackupContents> Load(std::string& problem) {
    const bool loaded = LoadManifest() && LoadNvFile() && LoadWifiMac() && LoadEfsItems() &&
                        LoadWifiCalFiles() && AllListedFilesSeen();
    if (!loaded) {
      problem = problem_;
      return std::nullopt;
    }
    if (!contents_.manifest) {
      contents_.identity = IdentityFromNvFile(contents_.nv_file);
      if (contents_.wifi_mac != backup_layout::kNoWifiMac) {
        contents_.identity.wifi_mac = contents_.wifi_mac;
      }
      contents_.identity = contents_.identity.Known();
    }
    return std::move(contents_);
  }

 private:
  bool Fail(const std::string& file, const std::string& what) {
    problem_ = file + ": " + what;
    return false;
  }

  bool Exists(const fs::path& path) const {
    std::error_code error;
    return fs::symlink_status(path, error).type() != fs::file_type::not_found;
  }

  // Reads one file of the backup whole and holds it against the manifest. `shown` is its path in
  // the backup, "/" between folder and name.
  bool ReadBackupFile(const std::string& shown, size_t max_bytes, std::vector<uint8_t>& bytes) {
    std::string error;
    if (!ReadPlainFile(root_ / PathFromText(shown), max_bytes, bytes, error)) {
      return Fail(shown, error);
    }
    return MatchesManifest(shown, bytes);
  }

  bool MatchesManifest(const std::string& shown, const std::vector<uint8_t>& bytes) {
    if (!contents_.manifest) return true;
    const ManifestFile* listed = contents_.manifest->FindFile(shown);
    if (listed == nullptr) return Fail(shown, "the manifest does not list it");
    seen_.insert(shown);
    if (listed->size != bytes.size()) {
      return Fail(shown, Format("holds %zu bytes, the manifest says %llu", bytes.size(),
                                static_cast<unsigned long long>(listed->size)));
    }
    if (Sha256Hex(bytes) != listed->sha256) {
      return Fail(shown, "its SHA-256 is not the one the manifest recorded");
    }
    return true;
  }

  bool LoadManifest() {
    const std::string name(kBackupManifestName);
    if (!Exists(root_ / name)) {
      contents_.lists = ItemListsOf(settings_);
      contents_.warnings.push_back(
          "The backup has no manifest: it was checked against the configuration's item lists");
      return true;
    }
    std::vector<uint8_t> bytes;
    std::string error;
    if (!ReadPlainFile(root_ / name, kLargestManifest, bytes, error)) return Fail(name, error);
    auto manifest = ParseManifest(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error);
    if (!manifest) return Fail(name, error);
    if (manifest->channel != channel_) {
      return Fail(name,
                  Format("it is the backup of channel %d, not %d", manifest->channel, channel_));
    }
    contents_.lists = manifest->items;
    contents_.identity = manifest->device.Known();
    contents_.manifest = std::move(manifest);
    return true;
  }

  bool LoadNvFile() {
    const std::string name = NvBackupFileName(channel_);
    if (!KeepsNvFile(contents_.lists)) return true;
    if (!Exists(root_ / name)) return Fail(name, "missing");
    std::vector<uint8_t>& bytes = contents_.nv_file;
    if (!ReadBackupFile(name, nv_file::kMaxRecords * nv_file::kRecordSize, bytes)) return false;
    if (const std::string damage = CheckNvBackupFile(bytes); !damage.empty()) {
      return Fail(name, damage);
    }
    return CheckNvIds(name);
  }

  // Every record is an item of the lists, in list order; the file holds every item the manifest
  // recorded or, without one, reaches the lists' last item (a file cut short does not).
  bool CheckNvIds(const std::string& name) {
    const std::vector<int32_t> expected = NvFileIds(contents_.lists);
    std::vector<int32_t> ids;
    size_t cursor = 0;
    const std::vector<NvFileRecord> records = NvFileRecords(contents_.nv_file);
    for (size_t k = 0; k < records.size(); ++k) {
      const int32_t id = NvFileRecordId(records[k]);
      const size_t number = k + 1;
      if (std::find(expected.begin(), expected.end(), id) == expected.end()) {
        return Fail(name, Format("record %zu is item %d, which no item list names", number, id));
      }
      const auto at =
          std::find(expected.begin() + static_cast<std::ptrdiff_t>(cursor), expected.end(), id);
      if (at == expected.end()) {
        return Fail(name, Format("record %zu (item %d) is out of the lists' order", number, id));
      }
      cursor = static_cast<size_t>(at - expected.begin()) + 1;
      ids.push_back(id);
    }
    if (contents_.manifest) {
      if (ids != contents_.manifest->nv_items) {
        return Fail(name, Format("holds %zu items, not the %zu the manifest recorded", ids.size(),
                                 contents_.manifest->nv_items.size()));
      }
      return true;
    }
    // Without a manifest the file can only be held against the lists: items the device does not
    // hold leave gaps, a few of them at the end too, but a file that stops well before the lists'
    // end was cut.
    const size_t trailing = ids.empty() ? expected.size() : expected.size() - cursor;
    if (trailing > std::max(kMostMissingAtTheEnd, expected.size() / 16)) {
      return Fail(name, Format("is cut short: it ends after %zu records, %zu items before the end "
                               "of the item lists",
                               ids.size(), trailing));
    }
    return true;
  }

  bool LoadWifiMac() {
    const std::string name(backup_layout::kWifiMacFile);
    if (!KeepsWifiMac(contents_.lists)) return true;
    if (!Exists(root_ / name)) return Fail(name, "missing");
    std::vector<uint8_t> bytes;
    if (!ReadBackupFile(name, 4 * kMacTextSize, bytes)) return false;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Written as twelve upper-case hexadecimal digits and a terminating 0.
    if (bytes.size() != kMacTextSize || text.back() != '\0' ||
        !WellFormedMacText(text.substr(0, 2 * kMacBytes))) {
      return Fail(name, "is not twelve upper-case hexadecimal digits and a terminating 0");
    }
    contents_.wifi_mac = std::string(text.substr(0, 2 * kMacBytes));
    return true;
  }

  // The entries of a sub-folder of the backup, by name. false: the folder is a link or no
  // folder, cannot be listed, or holds a name that is not text.
  bool ListSubFolder(const std::string& folder, bool& present, std::vector<std::string>& names) {
    const fs::path path = root_ / folder;
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    present = status.type() != fs::file_type::not_found;
    if (!present) return true;
    if (status.type() != fs::file_type::directory) return Fail(folder, "is not a plain folder");
    for (fs::directory_iterator entry(path, error), end; !error && entry != end;
         entry.increment(error)) {
      const auto name = EntryName(entry->path());
      if (!name) return Fail(folder, "holds a file whose name is not valid UTF-8");
      names.push_back(*name);
    }
    if (error) return Fail(folder, "cannot be listed: " + error.message());
    std::sort(names.begin(), names.end());
    return true;
  }

  bool LoadEfsItems() {
    const std::string folder = LayoutFolderName(backup_layout::kEfsItemFolder);
    bool present = false;
    std::vector<std::string> names;
    if (!ListSubFolder(folder, present, names)) return false;
    for (const std::string& name : names) {
      const std::string shown = folder + "/" + name;
      std::vector<uint8_t> bytes;
      if (name == backup_layout::kEfsMacBackFile) {
        // The device side's own file: checked as part of the backup, never written back.
        if (!ReadBackupFile(shown, kLargestEfsFile, bytes)) return false;
        continue;
      }
      const auto id = EfsItemFileId(name);
      const auto efs_path = id ? EfsItemPathOf(contents_.lists, *id) : std::nullopt;
      if (!efs_path) return Fail(shown, "is no EFS item of the item lists");
      if (!ReadBackupFile(shown, kLargestEfsFile, bytes)) return false;
      contents_.efs_items.push_back({name, *efs_path, std::move(bytes)});
    }
    return true;
  }

  bool LoadWifiCalFiles() {
    const std::string folder = LayoutFolderName(backup_layout::kWifiCalFolder);
    std::vector<std::string> names;
    if (!ListSubFolder(folder, contents_.has_wifi_cal_folder, names)) return false;
    std::vector<int> numbers;
    for (const std::string& name : names) {
      const auto number = CalFileNumber(name);
      if (!number) return Fail(folder + "/" + name, "is no calibration file number (1 to 255)");
      numbers.push_back(*number);
    }
    std::sort(numbers.begin(), numbers.end());
    for (size_t i = 0; i < numbers.size(); ++i) {
      const int number = static_cast<int>(i + 1);
      if (numbers[i] != number) return Fail(Format("%s/%d", folder.c_str(), number), "missing");
      std::vector<uint8_t> bytes;
      if (!ReadBackupFile(Format("%s/%d", folder.c_str(), number), kLargestCalFile, bytes)) {
        return false;
      }
      contents_.wifi_cal_files.push_back(std::move(bytes));
    }
    return true;
  }

  bool AllListedFilesSeen() {
    if (!contents_.manifest) return true;
    for (const ManifestFile& file : contents_.manifest->files) {
      if (seen_.count(file.path) == 0) return Fail(file.path, "missing (the manifest lists it)");
    }
    return true;
  }

  fs::path root_;
  int channel_;
  const DownloadServiceConfig& settings_;
  BackupContents contents_;
  std::set<std::string> seen_;
  std::string problem_;
};

}  // namespace

std::optional<BackupContents> LoadBackup(const std::string& folder, int channel,
                                         const DownloadServiceConfig& settings,
                                         std::string& problem) {
  fs::path path = PathFromText(folder);
  // "x\" names the folder x itself: with the separator the link would be followed.
  while (path.has_relative_path() && !path.has_filename())
    path = path.parent_path();
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  if (status.type() == fs::file_type::not_found) {
    problem = folder + ": no backup is there";
    return std::nullopt;
  }
  if (status.type() != fs::file_type::directory) {
    problem = folder + ": is not a plain folder";
    return std::nullopt;
  }
  return BackupLoader(folder, channel, settings).Load(problem);
}

DeviceIdentity IdentityFromNvFile(const std::vector<uint8_t>& nv_file) {
  DeviceIdentity identity;
  for (const NvFileRecord& record : NvFileRecords(nv_file)) {
    if (NvFileRecordStatus(record) != 0) continue;
    const ConstNvData data = NvFileRecordData(record);
    if (NvFileRecordId(record) == kNvItemImei) identity.imei = ImeiFromNvData(data);
    if (NvFileRecordId(record) == kNvItemBarcode) {
      const auto* text = reinterpret_cast<const char*>(data.data());
      identity.serial = AnsiToUtf8(std::string_view(text, strnlen(text, kBarcodeTextBytes)));
    }
  }
  return identity;
}

}  // namespace tandor
