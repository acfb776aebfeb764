/*
 * Keeps a Wine prefix's dosdevices COM links and the bridge's state file in step with the symbolic
 * links in the port registry. Sync reads the registry into a map keyed by COM number. Relink then
 * brings the dosdevices links to that map and records in linked_ only the links that took, and
 * WriteState publishes linked_ under the next generation. So the state file lists only ports whose
 * link exists. Clear runs the same path with an empty map.
 */
#include "port_bridge.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/port_list.h"

namespace tandor::sim {
namespace {

namespace fs = std::filesystem;

// The dosdevices entry is lower case: COM8 gives "com8".
std::string DosDeviceName(int com) {
  return "com" + std::to_string(com);
}

}  // namespace

bool ReplaceFile(const std::string& path, const std::string& text) {
  // The stream closes at the end of the block before the rename; a failed write skips the rename,
  // so the old file stays as it was.
  const std::string part = path + ".part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) return false;
  }
  std::error_code error;
  fs::rename(part, path, error);
  return !error;
}

PortBridge::PortBridge(std::string registry_dir, std::string dosdevices_dir, std::string state_file)
    : registry_dir_(std::move(registry_dir)),
      dosdevices_dir_(std::move(dosdevices_dir)),
      state_file_(std::move(state_file)) {}

PortBridge::Links PortBridge::ReadRegistry() const {
  Links links;
  std::error_code error;
  // A missing or unreadable registry folder yields an empty map, which Sync treats as every port
  // gone.
  for (const fs::directory_entry& entry : fs::directory_iterator(registry_dir_, error)) {
    if (!entry.is_symlink(error)) continue;
    const std::string name = entry.path().filename().string();
    const int com = ComNumberSuffix(name);
    if (com <= 0) continue;
    const fs::path target = fs::read_symlink(entry.path(), error);
    if (error) continue;
    // Two links with the same COM number keep the one met last.
    links[com] = Link{name, target.string()};
  }
  return links;
}

void PortBridge::Relink(const Links& wanted) {
  std::error_code error;
  for (const auto& [com, link] : linked_) {
    // Only links this bridge made, as recorded in linked_, are removed, so other comN entries are
    // left alone.
    if (!wanted.contains(com)) fs::remove(fs::path(dosdevices_dir_) / DosDeviceName(com), error);
  }
  Links made;
  for (const auto& [com, link] : wanted) {
    const auto old = linked_.find(com);
    // An unchanged target keeps the link on disk, but the new entry, with a possibly new friendly
    // name, goes into made, so a renamed port still changes linked_ and gets written.
    if (old != linked_.end() && old->second.target == link.target) {
      made.emplace(com, link);
      continue;
    }
    // A new link under a temporary name, renamed over the old one: never a moment without one.
    const fs::path device = fs::path(dosdevices_dir_) / DosDeviceName(com);
    const fs::path part = device.string() + ".part";
    // A leftover ".part" would make create_symlink fail.
    fs::remove(part, error);
    fs::create_symlink(link.target, part, error);
    if (!error) fs::rename(part, device, error);
    // A port whose link failed is not listed, and is tried again at the next look.
    if (!error) made.emplace(com, link);
  }
  linked_ = std::move(made);
}

void PortBridge::WriteState() {
  // The first write carries generation 1, so 0 means nothing was written yet.
  ++state_.generation;
  state_.ports.clear();
  for (const auto& [com, link] : linked_)
    state_.ports.push_back(BridgePort{com, link.name});
  ReplaceFile(state_file_, FormatBridgeState(state_));
}

bool PortBridge::Sync() {
  const Links wanted = ReadRegistry();
  // The generation check makes the very first Sync write a state even when the registry and
  // linked_ are both empty.
  if (wanted == linked_ && state_.generation != 0) return false;
  const Links before = linked_;
  Relink(wanted);
  // A link that keeps failing changes nothing the agent could apply.
  if (linked_ == before && state_.generation != 0) return false;
  WriteState();
  return true;
}

uint64_t PortBridge::Clear(bool exit) {
  // Clear(false) also resets an exit flag set by an earlier Clear(true).
  Relink({});
  state_.exit = exit;
  WriteState();
  return state_.generation;
}

std::optional<uint64_t> PortBridge::AppliedGeneration() const {
  // nullopt both for a missing file and for one ParseApplied refuses.
  std::ifstream in(AppliedFileOf(state_file_), std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  return ParseApplied(text.str());
}

}  // namespace tandor::sim
