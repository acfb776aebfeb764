/*
 * Converts a DeviceState to and from JSON with nlohmann::json. Reading runs ReadState over an
 * object in which every key is optional: a key that is present replaces or merges into what the
 * state already holds, and an absent key keeps the current value. Validation failures throw
 * StateError and library failures throw json::exception; ParseDocument turns either one into
 * `error` and false. Writing has two forms: DeviceStateJson gives every field, with partition
 * bytes in hex, while DumpDocument replaces partition bytes with their size, SHA-256 and
 * completeness and adds the phase log.
 */
#include "state_json.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/sha256.h"

namespace tandor::sim {
namespace {

using nlohmann::json;

// Thrown only inside this file, while a document is read; ParseDeviceState turns it into `error`.
struct StateError {
  std::string what;
};

// get<std::string> throws json::exception when the value is not a string; HexDecode gives nullopt
// for text that is not hexadecimal, which becomes a StateError.
Bytes HexField(const json& value, const std::string& what) {
  const auto bytes = HexDecode(value.get<std::string>());
  if (!bytes) throw StateError{what + ": not hexadecimal"};
  return *bytes;
}

std::array<uint8_t, 6> MacField(const std::string& text) {
  const auto bytes = HexDecode(text);
  // Exactly six bytes are accepted, so the text must hold 12 hex digits; 10 or 14 digits fail here
  // as well.
  if (!bytes || bytes->size() != 6) throw StateError{"wifi_mac: 12 hexadecimal digits expected"};
  std::array<uint8_t, 6> mac{};
  std::copy(bytes->begin(), bytes->end(), mac.begin());
  return mac;
}

void ReadVersions(const json& value, std::array<std::string, kVersionCount>& versions,
                  const std::string& what) {
  // The array must hold exactly kVersionCount entries; each entry must be a string, or get throws
  // json::exception.
  if (!value.is_array() || value.size() != kVersionCount)
    throw StateError{what + ": nine strings expected"};
  for (size_t i = 0; i < kVersionCount; ++i)
    versions[i] = value[i].get<std::string>();
}

// Items are merged into `store` rather than replacing it, so items already in the state and not
// listed are kept. When an id appears twice, the later entry wins.
void ReadNvItems(const json& items, std::map<uint16_t, NvItem>& store) {
  for (const json& entry : items) {
    // The id is read as 32 bits so that a value above 65535 is refused instead of being silently
    // narrowed to 16 bits.
    const uint32_t id = entry.at("id").get<uint32_t>();
    if (id > 0xFFFF) throw StateError{"nv item id above 65535"};
    NvItem item;
    Bytes data = HexField(entry.value("data", std::string()), "nv item data");
    if (data.size() > kNvItemSize) throw StateError{"nv item data longer than 128 bytes"};
    // Short data is padded with zeros to kNvItemSize; for example, "0a0b" becomes 0a 0b followed
    // by zero bytes up to the full item size.
    data.resize(kNvItemSize, 0);
    item.data = std::move(data);
    // An entry without "access" is treated as "active".
    const auto access = ParseNvAccessName(entry.value("access", std::string("active")));
    if (!access) throw StateError{"nv item access unknown"};
    item.access = *access;
    store[static_cast<uint16_t>(id)] = std::move(item);
  }
}

json NvItemsJson(const std::map<uint16_t, NvItem>& store) {
  json items = json::array();
  // std::map iterates in key order, so the items come out in ascending id.
  for (const auto& [id, item] : store) {
    items.push_back(
        {{"id", id}, {"access", NvAccessName(item.access)}, {"data", HexEncode(item.data)}});
  }
  return items;
}

// Paths come out in the map's sorted order; the kind is written as "item" or "regular", the two
// names ReadState accepts.
json EfsFilesJson(const std::map<std::string, EfsFile>& files) {
  json list = json::array();
  for (const auto& [path, file] : files) {
    list.push_back({{"path", path},
                    {"kind", file.kind == EfsKind::kItem ? "item" : "regular"},
                    {"data", HexEncode(file.data)}});
  }
  return list;
}

json CalFilesJson(const std::vector<Bytes>& files) {
  json list = json::array();
  for (const Bytes& file : files)
    list.push_back(HexEncode(file));
  return list;
}

void ReadTiming(const json& value, DeviceTiming& timing) {
  // Only keys present in the object overwrite a timing; absent ones keep the value `timing`
  // already had.
  const auto field = [&](const char* name, uint32_t& target) {
    if (value.contains(name)) target = value.at(name).get<uint32_t>();
  };
  field("switch_leave_ms", timing.switch_leave_ms);
  field("switch_return_ms", timing.switch_return_ms);
  field("go_leave_ms", timing.go_leave_ms);
  field("go_return_ms", timing.go_return_ms);
  field("programmer_start_ms", timing.programmer_start_ms);
  field("reset_leave_ms", timing.reset_leave_ms);
  field("reset_return_ms", timing.reset_return_ms);
  field("power_cut_return_ms", timing.power_cut_return_ms);
  field("plug_return_ms", timing.plug_return_ms);
  field("reply_delay_ms", timing.reply_delay_ms);
  field("busy_polls", timing.busy_polls);
}

// Keys read with value() default to the state's current field, so a document that names only a few
// fields changes only those.
void ReadState(const json& doc, DeviceState& state) {
  if (!doc.is_object()) throw StateError{"the document is not an object"};
  if (doc.contains("mode")) {
    const auto mode = ParseModeName(doc.at("mode").get<std::string>());
    if (!mode) throw StateError{"mode unknown"};
    state.mode = *mode;
  }
  if (doc.contains("boot_protocol")) {
    const std::string protocol = doc.at("boot_protocol").get<std::string>();
    // Only the exact strings "dmss" and "sahara" are accepted; any other string is refused rather
    // than falling back to dmss.
    if (protocol != "dmss" && protocol != "sahara") throw StateError{"boot_protocol unknown"};
    state.boot_protocol = protocol == "sahara" ? BootProtocol::kSahara : BootProtocol::kDmss;
  }
  state.sahara_mode = doc.value("sahara_mode", state.sahara_mode);
  state.sahara_image_size = doc.value("sahara_image_size", state.sahara_image_size);
  state.programmer_reenumerates =
      doc.value("programmer_reenumerates", state.programmer_reenumerates);
  state.supports_version_query = doc.value("supports_version_query", state.supports_version_query);
  state.esn = doc.value("esn", state.esn);
  state.spc = doc.value("spc", state.spc);
  if (doc.contains("versions")) ReadVersions(doc.at("versions"), state.versions, "versions");
  if (doc.contains("versions_after_flash"))
    ReadVersions(doc.at("versions_after_flash"), state.versions_after_flash,
                 "versions_after_flash");
  state.build_date = doc.value("build_date", state.build_date);
  state.build_time = doc.value("build_time", state.build_time);
  if (doc.contains("nv_items")) ReadNvItems(doc.at("nv_items"), state.nv_items);
  // EFS files are merged by path: a listed path is replaced and any other path already in the
  // state is kept.
  for (const json& file : doc.value("efs_files", json::array())) {
    const std::string kind = file.value("kind", std::string("regular"));
    if (kind != "item" && kind != "regular") throw StateError{"efs file kind unknown"};
    state.efs_files[file.at("path").get<std::string>()] =
        EfsFile{kind == "item" ? EfsKind::kItem : EfsKind::kRegular,
                HexField(file.value("data", std::string()), "efs file data")};
  }
  if (doc.contains("wifi_mac")) state.wifi_mac = MacField(doc.at("wifi_mac").get<std::string>());
  // Calibration files are appended to the list the state already holds, not put in its place.
  for (const json& file : doc.value("wifi_cal_files", json::array()))
    state.wifi_cal_files.push_back(HexField(file, "wifi calibration file"));
  if (doc.contains("partition_table"))
    state.partition_table = HexField(doc.at("partition_table"), "partition_table");
  // Every partition listed is stored as complete with its hex data; partitions that are not listed
  // stay as they were.
  for (const json& partition : doc.value("partitions", json::array())) {
    state.partitions[partition.at("name").get<std::string>()] =
        NandPartition{HexField(partition.value("data", std::string()), "partition data"), true};
  }
  state.partition_order = doc.value("partition_order", state.partition_order);
  state.upgrade_partitions = doc.value("upgrade_partitions", state.upgrade_partitions);
  state.efs_partition = doc.value("efs_partition", state.efs_partition);
  if (doc.contains("timing")) ReadTiming(doc.at("timing"), state.timing);
  if (doc.contains("ports")) {
    const json& ports = doc.at("ports");
    PortNaming& naming = state.ports;
    naming.diag_name = ports.value("diag_name", naming.diag_name);
    naming.loader_name = ports.value("loader_name", naming.loader_name);
    naming.programmer_name = ports.value("programmer_name", naming.programmer_name);
    naming.diag_com = ports.value("diag_com", naming.diag_com);
    naming.download_com = ports.value("download_com", naming.download_com);
  }
}

// Fields written by both DeviceStateJson and DumpDocument.
json CommonJson(const DeviceState& state) {
  return {{"mode", ModeName(state.mode)},
          {"versions", state.versions},
          {"nv_items", NvItemsJson(state.nv_items)},
          {"efs_files", EfsFilesJson(state.efs_files)},
          {"wifi_mac", MacText(state.wifi_mac)},
          {"wifi_cal_files", CalFilesJson(state.wifi_cal_files)},
          {"partition_table", HexEncode(state.partition_table)}};
}

// Runs `read` on the parsed document; a failure of either becomes `error`.
template <typename Read>
bool ParseDocument(const std::string& json_text, std::string& error, const Read& read) {
  try {
    // json::parse throws on malformed text, and at() throws on a missing key; both are caught
    // below along with StateError.
    read(json::parse(json_text));
  } catch (const StateError& failure) {
    error = failure.what;
    return false;
  } catch (const json::exception& failure) {
    error = failure.what();
    return false;
  }
  return true;
}

bool ReadText(const std::string& path, std::string& text, std::string& error) {
  // The whole file is read in binary mode, so its bytes reach the parser unchanged.
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = "cannot open " + path;
    return false;
  }
  std::ostringstream content;
  content << file.rdbuf();
  text = content.str();
  return true;
}

json DumpDocument(const DeviceState& state) {
  json doc = CommonJson(state);
  json partitions = json::array();
  // Partitions are listed in address order, each looked up by name; at() throws if a name returned
  // is not in the map.
  for (const std::string& name : state.PartitionsInAddressOrder()) {
    const NandPartition& partition = state.partitions.at(name);
    partitions.push_back({{"name", name},
                          {"size", partition.data.size()},
                          {"sha256", Sha256Hex(partition.data)},
                          {"complete", partition.complete}});
  }
  doc["partitions"] = partitions;
  doc["phases"] = state.phase_log;
  return doc;
}

}  // namespace

bool ParseDeviceState(const std::string& json_text, DeviceState& state, std::string& error) {
  return ParseDocument(json_text, error, [&](const json& doc) {
    // The document is applied to a copy, and the copy is moved into `state` only after ReadState
    // returned without throwing, so `state` is unchanged on any failure.
    DeviceState parsed = state;
    ReadState(doc, parsed);
    state = std::move(parsed);
  });
}

bool LoadDeviceState(const std::string& path, DeviceState& state, std::string& error) {
  std::string text;
  // When the file cannot be read, parsing is skipped and `error` holds the open failure.
  return ReadText(path, text, error) && ParseDeviceState(text, state, error);
}

bool LoadDeviceStates(const std::string& path, std::vector<DeviceState>& states,
                      std::string& error) {
  std::string text;
  if (!ReadText(path, text, error)) return false;
  return ParseDocument(text, error, [&](const json& doc) {
    std::vector<DeviceState> parsed;
    // A single object is wrapped in a one-element array, so both forms go through the same loop.
    // Each entry starts from a default DeviceState, unlike ParseDeviceState, which starts from the
    // state passed in.
    for (const json& entry : doc.is_array() ? doc : json::array({doc})) {
      parsed.emplace_back();
      ReadState(entry, parsed.back());
    }
    // `states` is replaced only once every entry has been read.
    states = std::move(parsed);
  });
}

std::string DeviceStateJson(const DeviceState& state) {
  json doc = CommonJson(state);
  doc["boot_protocol"] = state.boot_protocol == BootProtocol::kSahara ? "sahara" : "dmss";
  doc["sahara_mode"] = state.sahara_mode;
  doc["sahara_image_size"] = state.sahara_image_size;
  doc["programmer_reenumerates"] = state.programmer_reenumerates;
  doc["supports_version_query"] = state.supports_version_query;
  doc["esn"] = state.esn;
  doc["spc"] = state.spc;
  doc["versions_after_flash"] = state.versions_after_flash;
  doc["build_date"] = state.build_date;
  doc["build_time"] = state.build_time;
  json partitions = json::array();
  // Only the name and the data are written; reading the document back marks each of these
  // partitions complete.
  for (const std::string& name : state.PartitionsInAddressOrder())
    partitions.push_back({{"name", name}, {"data", HexEncode(state.partitions.at(name).data)}});
  doc["partitions"] = partitions;
  doc["partition_order"] = state.partition_order;
  doc["upgrade_partitions"] = state.upgrade_partitions;
  doc["efs_partition"] = state.efs_partition;
  const DeviceTiming& t = state.timing;
  doc["timing"] = {{"switch_leave_ms", t.switch_leave_ms},
                   {"switch_return_ms", t.switch_return_ms},
                   {"go_leave_ms", t.go_leave_ms},
                   {"go_return_ms", t.go_return_ms},
                   {"programmer_start_ms", t.programmer_start_ms},
                   {"reset_leave_ms", t.reset_leave_ms},
                   {"reset_return_ms", t.reset_return_ms},
                   {"power_cut_return_ms", t.power_cut_return_ms},
                   {"plug_return_ms", t.plug_return_ms},
                   {"reply_delay_ms", t.reply_delay_ms},
                   {"busy_polls", t.busy_polls}};
  const PortNaming& p = state.ports;
  doc["ports"] = {{"diag_name", p.diag_name},
                  {"loader_name", p.loader_name},
                  {"programmer_name", p.programmer_name},
                  {"diag_com", p.diag_com},
                  {"download_com", p.download_com}};
  // Indented by two spaces and ended with a newline, as are the dumps.
  return doc.dump(2) + "\n";
}

std::string DeviceDumpJson(const DeviceState& state) {
  return DumpDocument(state).dump(2) + "\n";
}

std::string DeviceDumpsJson(const std::vector<DeviceState>& states) {
  json doc = json::array();
  for (const DeviceState& state : states)
    doc.push_back(DumpDocument(state));
  return doc.dump(2) + "\n";
}

bool WriteTextFile(const std::string& path, const std::string& text) {
  // The file is truncated first; the result is false when the file could not be opened or the
  // write or flush failed.
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  return static_cast<bool>(file.flush());
}

}  // namespace tandor::sim
