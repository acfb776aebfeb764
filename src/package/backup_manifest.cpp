/*
 * Turns a BackupManifest into JSON text and back, using nlohmann::json. ManifestText writes a
 * "kind" marker and every field; ParseManifest first checks for a JSON object with that marker,
 * then ManifestFrom reads each field with at(), and its exceptions become the error text. Only
 * after all fields are read are the format version and Inconsistency's rules on digests and file
 * names checked. IdentityJson/IdentityFrom and ItemsJson/ItemsFrom are mirror pairs: a key that a
 * reader takes with at() but the writer never writes makes every written manifest fail to parse.
 */
#include "package/backup_manifest.h"

#include "platform/text_format.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace tandor {
namespace {

using nlohmann::json;

// The manifest's own name for what it is, so that no other JSON file is taken for one.
constexpr char kKind[] = "tandor-update backup";
// A SHA-256 is 256 bits, at 4 bits per hexadecimal digit: 64 digits.
constexpr size_t kDigestHexDigits = 64;

json IdentityJson(const DeviceIdentity& device) {
  return {{"imei", device.imei},
          {"esn", device.esn},
          {"serial", device.serial},
          {"wifi_mac", device.wifi_mac},
          {"versions", device.versions}};
}

json ItemsJson(const BackupItemLists& items) {
  json paths = json::array();
  // Each pair becomes an object with "id" and "path", in list order; ItemsFrom reads them back in
  // that order.
  for (const auto& [id, path] : items.efs_paths)
    paths.push_back({{"id", id}, {"path", path}});
  return {{"nv_option", items.nv_option},
          {"save_lock_data", items.save_lock_data},
          {"wifi_mac", items.wifi_mac},
          {"wifi_cal_files", items.wifi_cal_files},
          {"rf_nv", items.rf_nv},
          {"common_nv", items.common_nv},
          {"lock_nv", items.lock_nv},
          {"efs_rf_nv", items.efs_rf_nv},
          {"efs_paths", paths}};
}

bool IsDigest(const std::string& text) {
  // Only lower-case digits pass: a digest of 64 digits with an 'A' in it is refused, and so are 63
  // or 65 digits.
  return text.size() == kDigestHexDigits && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

DeviceIdentity IdentityFrom(const json& device) {
  DeviceIdentity identity;
  identity.imei = device.at("imei").get<std::string>();
  identity.esn = device.at("esn").get<std::string>();
  identity.serial = device.at("serial").get<std::string>();
  identity.wifi_mac = device.at("wifi_mac").get<std::string>();
  identity.versions = device.at("versions").get<std::vector<std::string>>();
  return identity;
}

BackupItemLists ItemsFrom(const json& items) {
  BackupItemLists lists;
  lists.nv_option = items.at("nv_option").get<int32_t>();
  lists.save_lock_data = items.at("save_lock_data").get<int32_t>();
  lists.wifi_mac = items.at("wifi_mac").get<int32_t>();
  lists.wifi_cal_files = items.at("wifi_cal_files").get<int32_t>();
  lists.rf_nv = items.at("rf_nv").get<std::vector<int32_t>>();
  lists.common_nv = items.at("common_nv").get<std::vector<int32_t>>();
  lists.lock_nv = items.at("lock_nv").get<std::vector<int32_t>>();
  lists.efs_rf_nv = items.at("efs_rf_nv").get<std::vector<int32_t>>();
  for (const json& pair : items.at("efs_paths"))
    lists.efs_paths.emplace_back(pair.at("id").get<int32_t>(), pair.at("path").get<std::string>());
  return lists;
}

// Throws nlohmann's exceptions on a field that is missing or of the wrong kind; the caller turns
// them into its reason.
BackupManifest ManifestFrom(const json& doc) {
  BackupManifest manifest;
  manifest.format_version = doc.at("format_version").get<int>();
  manifest.tool_version = doc.at("tool_version").get<std::string>();
  manifest.taken_at = doc.at("taken_at").get<std::string>();
  manifest.channel = doc.at("channel").get<int>();
  manifest.device = IdentityFrom(doc.at("device"));
  manifest.items = ItemsFrom(doc.at("items"));
  manifest.nv_items = doc.at("nv_items").get<std::vector<int32_t>>();
  for (const json& file : doc.at("files")) {
    manifest.files.push_back({file.at("path").get<std::string>(), file.at("size").get<uint64_t>(),
                              file.at("sha256").get<std::string>()});
  }
  return manifest;
}

// What a well-formed manifest must also satisfy beyond its fields' kinds.
std::string Inconsistency(const BackupManifest& manifest) {
  std::vector<std::string> paths;
  for (const ManifestFile& file : manifest.files) {
    // The files are checked in list order, and the reason for the first one that fails is
    // returned.
    if (!IsDigest(file.sha256)) return "the digest of " + file.path + " is not a SHA-256";
    // The check for ".." looks for the pair anywhere in the name, so "nv..bak" is refused as well
    // as "../x".
    if (file.path.empty() || file.path.front() == '/' || file.path.find("..") != std::string::npos)
      return "the file name " + file.path + " leaves the backup folder";
    paths.push_back(file.path);
  }
  // Sorting puts equal names side by side, so adjacent_find finds any repeat: ["a","b","a"] sorts
  // to ["a","a","b"].
  std::sort(paths.begin(), paths.end());
  if (std::adjacent_find(paths.begin(), paths.end()) != paths.end())
    return "a file is listed twice";
  // An empty text means the manifest is consistent; ParseManifest reads that emptiness as success.
  return {};
}

}  // namespace

const ManifestFile* BackupManifest::FindFile(std::string_view path) const {
  const auto file = std::find_if(files.begin(), files.end(),
                                 [path](const ManifestFile& entry) { return entry.path == path; });
  // The first entry with that path is returned; a manifest that passed ParseManifest has no
  // repeated paths.
  return file == files.end() ? nullptr : &*file;
}

std::string ManifestText(const BackupManifest& manifest) {
  json files = json::array();
  for (const ManifestFile& file : manifest.files)
    files.push_back({{"path", file.path}, {"size", file.size}, {"sha256", file.sha256}});
  const json doc = {{"kind", kKind},
                    {"format_version", manifest.format_version},
                    {"tool_version", manifest.tool_version},
                    {"taken_at", manifest.taken_at},
                    {"channel", manifest.channel},
                    {"device", IdentityJson(manifest.device)},
                    {"items", ItemsJson(manifest.items)},
                    {"nv_items", manifest.nv_items},
                    {"files", files}};
  // Texts read from a device may hold bytes that are not UTF-8; they are replaced rather than
  // failing the backup.
  return doc.dump(1, ' ', false, json::error_handler_t::replace) + "\n";
}

std::optional<BackupManifest> ParseManifest(std::string_view text, std::string& error) {
  // With exceptions off, text that is not JSON yields a discarded value rather than a throw, and
  // is_discarded catches it.
  const json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    error = "the manifest is not valid JSON";
    return std::nullopt;
  }
  // contains must come first, because operator[] on a const object with a missing key is not
  // allowed; a "kind" that is not the marker string compares unequal.
  if (!doc.contains("kind") || doc["kind"] != kKind) {
    error = "the manifest is not a backup manifest";
    return std::nullopt;
  }
  try {
    BackupManifest manifest = ManifestFrom(doc);
    // The version is compared only after every field has been read, so a manifest that lacks a
    // field is reported as damaged whatever its version.
    if (manifest.format_version != BackupManifest::kFormatVersion) {
      error = "the manifest's format " + std::to_string(manifest.format_version) +
              " is not one this program knows";
      return std::nullopt;
    }
    // On success, `error` is left empty rather than keeping its earlier text.
    error = Inconsistency(manifest);
    if (!error.empty()) return std::nullopt;
    return manifest;
  } catch (const json::exception& failure) {
    error = std::string("the manifest is damaged: ") + failure.what();
    return std::nullopt;
  }
}

std::string_view ToolVersion() {
  return TANDOR_TOOL_VERSION;
}

std::string UtcTimeText(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  // floor to days gives the start of the UTC day, so the remainder is the time of day and is never
  // negative. For example, 3 days and 26067.9 s after the epoch gives day 3, and 26067 s is
  // 07:14:27.
  const auto day = floor<days>(time);
  const year_month_day date(day);
  const hh_mm_ss clock(floor<seconds>(time - day));
  return Format("%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
}

}  // namespace tandor
