/*
 * Checks what the user's system needs before the tool can work on the device, and only reads: it
 * lists ports, reads status and rule text, and asks the probe. Run looks up the udev rule file
 * once and hands it to both the ModemManager check and the rule check, then checks the device
 * port, the two folders and free space. Each check yields a SetupFinding whose SetupCase StatusOf
 * sorts into fine, problem or not checked. Free space is judged per file system, so that two
 * folders on one disk are weighed against its room together.
 */
#include "app/setup_check.h"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "link/port_discovery.h"

namespace tandor {
namespace {

namespace fs = std::filesystem;

// The program that would take the device's ports for a modem.
constexpr char kModemManager[] = "ModemManager";
// What the device rule must hold: the tag that gives the user of the seat the port, and the
// property that keeps ModemManager off it.
constexpr std::string_view kUserAccess = "TAG+=\"uaccess\"";
constexpr std::string_view kModemManagerIgnore = "ENV{ID_MM_DEVICE_IGNORE}=\"1\"";
// The rule file's own size is bounded: a rule file of more is not ours.
constexpr uintmax_t kLargestRuleFile = 64 * 1024;

bool EntryExists(const fs::path& path) {
  std::error_code error;
  // symlink_status does not follow a link, so a link whose target is gone still counts as a rule
  // file and hides the folders after it.
  return fs::exists(fs::symlink_status(path, error));
}

// udev masks a rule file by an empty file, or a link to /dev/null, of the same name.
bool Masked(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  // /dev/null is a character device, reached here through the link; a status that cannot be read
  // also counts as masked, so a broken link reports kRuleMasked.
  if (error || fs::is_character_file(status)) return true;
  // The !error test keeps a size that could not be read from counting as empty.
  return fs::is_regular_file(status) && fs::file_size(path, error) == 0 && !error;
}

// The rule's lines that are not comments, joined.
std::string RuleText(const fs::path& path) {
  std::error_code error;
  // A failed file_size gives the largest uintmax_t, which passes the bound, so an unreadable size
  // also yields empty text and the rule then counts as incomplete.
  if (!fs::is_regular_file(path, error) || fs::file_size(path, error) > kLargestRuleFile) return {};
  std::ifstream in(path);
  std::string text;
  for (std::string line; std::getline(in, line);) {
    const size_t start = line.find_first_not_of(" \t");
    // A line whose first non-blank character is '#' is dropped, so a commented-out uaccess tag is
    // not found; a comment after a rule on the same line is kept.
    if (start == std::string::npos || line[start] == '#') continue;
    text += line;
    text += '\n';
  }
  return text;
}

SetupCase FolderCase(FolderState state) {
  switch (state) {
    case FolderState::kUsable:
      return SetupCase::kFolderReady;
    case FolderState::kCreatable:
      return SetupCase::kFolderCreatable;
    case FolderState::kNoWritableParent:
      return SetupCase::kFolderNoParent;
    case FolderState::kLink:
      return SetupCase::kFolderLink;
    case FolderState::kNotFolder:
      return SetupCase::kFolderNotFolder;
    case FolderState::kOtherOwner:
      return SetupCase::kFolderOtherOwner;
    case FolderState::kOpenToOthers:
      return SetupCase::kFolderOpenToOthers;
    case FolderState::kNotWritable:
      return SetupCase::kFolderNotWritable;
  }
  // Reached only for a value outside the enumeration.
  return SetupCase::kFolderNotWritable;
}

// A list already read, so that the port picked is one of the ports examined.
class ListedPorts final : public PortList {
 public:
  explicit ListedPorts(const std::vector<PortInfo>& ports) : ports_(ports) {}
  bool Enumerate(std::vector<PortInfo>& ports) override {
    ports = ports_;
    return true;
  }

 private:
  // Holds a reference, so the list given must outlive this object; CheckDevicePort keeps both on
  // its stack.
  const std::vector<PortInfo>& ports_;
};

// The order decides the case: a group that may use the port with the user in it but not this
// process means a new login is needed; with the user not in it, the group is missing; anything
// else is closed.
SetupCase PortCase(const DeviceNodeAccess& access) {
  if (!access.present) return SetupCase::kPortNodeMissing;
  if (access.usable) return SetupCase::kPortUsable;
  if (access.group_may_use && access.user_in_group && !access.process_in_group) {
    return SetupCase::kPortNeedsNewLogin;
  }
  if (access.group_may_use && !access.user_in_group) return SetupCase::kPortNeedsGroup;
  return SetupCase::kPortClosed;
}

}  // namespace

SetupStatus StatusOf(SetupCase what) {
  switch (what) {
    case SetupCase::kPortUsable:
    case SetupCase::kPortOpenedByNumber:
    case SetupCase::kModemManagerAbsent:
    case SetupCase::kModemManagerKeptOff:
    case SetupCase::kRuleInstalled:
    case SetupCase::kFolderReady:
    case SetupCase::kFolderCreatable:
    case SetupCase::kRoomEnough:
      return SetupStatus::kOk;
    case SetupCase::kNoDevicePort:
    case SetupCase::kNoUdev:
    case SetupCase::kRoomUnknown:
      return SetupStatus::kNotChecked;
    case SetupCase::kPortListUnreadable:
    case SetupCase::kPortNodeMissing:
    case SetupCase::kPortNeedsNewLogin:
    case SetupCase::kPortNeedsGroup:
    case SetupCase::kPortClosed:
    case SetupCase::kModemManagerMayTakePorts:
    case SetupCase::kRuleMissing:
    case SetupCase::kRuleMasked:
    case SetupCase::kRuleIncomplete:
    case SetupCase::kFolderUnnamed:
    case SetupCase::kFolderNoParent:
    case SetupCase::kFolderLink:
    case SetupCase::kFolderNotFolder:
    case SetupCase::kFolderOtherOwner:
    case SetupCase::kFolderOpenToOthers:
    case SetupCase::kFolderNotWritable:
    case SetupCase::kRoomShort:
      return SetupStatus::kProblem;
  }
  // Reached only for a value outside the enumeration.
  return SetupStatus::kProblem;
}

std::vector<SetupFinding> SetupCheck::Run() {
  const RuleFile rule = FindRule();
  // The findings follow SetupItem's order; CheckRoom adds up to two free-space findings after
  // them.
  std::vector<SetupFinding> findings = {
      CheckDevicePort(),
      CheckModemManager(rule),
      CheckRule(rule),
      CheckFolder(SetupItem::kWorkFolder, places_.work_folder, places_.work_folder_use),
      CheckFolder(SetupItem::kBackupStore, places_.backup_store, FolderUse::kWithParents),
  };
  for (SetupFinding& room : CheckRoom())
    findings.push_back(std::move(room));
  return findings;
}

SetupFinding SetupCheck::CheckDevicePort() {
  SetupFinding finding{.item = SetupItem::kDevicePort};
  std::vector<PortInfo> ports;
  // No port list given counts the same as a list that could not be read.
  if (places_.ports == nullptr || !places_.ports->Enumerate(ports)) {
    finding.what = SetupCase::kPortListUnreadable;
    return finding;
  }
  // The port the tool would open now, picked as the tool picks it, from the same list.
  ListedPorts listed(ports);
  int32_t com = 0;
  if (!FindDiagPort(listed, com)) {
    // The search passes over a registry entry whose node is gone; the check names it, since it
    // is most likely the device's own port left behind.
    const auto stale = std::find_if(ports.begin(), ports.end(), [](const PortInfo& info) {
      return info.node == PortNode::kMissing && IsDeviceName(info.name);
    });
    if (stale == ports.end()) {
      finding.what = SetupCase::kNoDevicePort;
      return finding;
    }
    // The finding names the stale port by its COM number and its device path.
    finding.subject = "COM" + std::to_string(ComNumberSuffix(stale->name));
    finding.path = stale->device_path;
    finding.what = SetupCase::kPortNodeMissing;
    return finding;
  }
  const auto found = std::find_if(ports.begin(), ports.end(), [&](const PortInfo& info) {
    return ComNumberSuffix(info.name) == com;
  });
  finding.subject = "COM" + std::to_string(com);
  // Without an entry carrying a device path there is no node whose access could be examined.
  if (found == ports.end() || found->device_path.empty()) {
    finding.what = SetupCase::kPortOpenedByNumber;
    return finding;
  }
  finding.path = found->device_path;
  // The node's group is kept so that the front end can name it.
  const DeviceNodeAccess access = probe_.ExamineDeviceNode(found->device_path);
  finding.group = access.group;
  finding.what = PortCase(access);
  return finding;
}

SetupFinding SetupCheck::CheckModemManager(const RuleFile& rule) {
  SetupFinding finding{.item = SetupItem::kModemManager};
  // A ModemManager that does not run is fine whatever the rule holds.
  if (!probe_.ProgramRuns(kModemManager)) {
    finding.what = SetupCase::kModemManagerAbsent;
  } else if (rule.keeps_modem_manager_off) {
    finding.what = SetupCase::kModemManagerKeptOff;
    finding.subject = rule.path.string();
  } else {
    finding.what = SetupCase::kModemManagerMayTakePorts;
  }
  return finding;
}

SetupFinding SetupCheck::CheckRule(const RuleFile& rule) const {
  // Subject stays empty when no rule file was found (kNoUdev, kRuleMissing).
  SetupFinding finding{.item = SetupItem::kUdevRule, .what = rule.state};
  finding.subject = rule.path.string();
  return finding;
}

SetupCheck::RuleFile SetupCheck::FindRule() const {
  RuleFile rule;
  // With no rule folders, keeps_modem_manager_off stays false, so a running ModemManager is
  // reported as kModemManagerMayTakePorts.
  if (places_.udev_rule_folders.empty()) {
    rule.state = SetupCase::kNoUdev;
    return rule;
  }
  // Folders come strongest first, so a masked file in an earlier folder ends the search.
  for (const fs::path& folder : places_.udev_rule_folders) {
    const fs::path path = folder / kUdevRuleFileName;
    if (!EntryExists(path)) continue;
    // The first one found hides the others.
    rule.path = path;
    if (Masked(path)) {
      rule.state = SetupCase::kRuleMasked;
      return rule;
    }
    const std::string text = RuleText(path);
    const bool gives_access = text.find(kUserAccess) != std::string::npos;
    rule.keeps_modem_manager_off = text.find(kModemManagerIgnore) != std::string::npos;
    // Both parts are needed: a file holding only the uaccess tag is kRuleIncomplete, and a running
    // ModemManager is then reported as free to take the ports.
    rule.state = gives_access && rule.keeps_modem_manager_off ? SetupCase::kRuleInstalled
                                                              : SetupCase::kRuleIncomplete;
    return rule;
  }
  rule.state = SetupCase::kRuleMissing;
  return rule;
}

SetupFinding SetupCheck::CheckFolder(SetupItem item, const fs::path& folder, FolderUse use) {
  SetupFinding finding{.item = item, .subject = folder.string()};
  // An empty path is reported unnamed without asking the probe.
  finding.what =
      folder.empty() ? SetupCase::kFolderUnnamed : FolderCase(probe_.ExamineFolder(folder, use));
  return finding;
}

uint64_t SetupCheck::PackageBytesToWrite() const {
  if (places_.package == nullptr) return 0;
  uint64_t bytes = 0;
  for (const PackageManifestFile& file : places_.package->files()) {
    std::error_code error;
    const fs::path earlier = places_.work_folder / file.name;
    const uintmax_t there = fs::is_regular_file(earlier, error) ? fs::file_size(earlier, error) : 0;
    // Only growth counts: a 10 MB file over an earlier 4 MB one adds 6 MB, over an earlier 12 MB
    // one adds nothing; a file whose size cannot be read adds nothing.
    if (!error && there < file.size) bytes += file.size - there;
  }
  return bytes;
}

std::vector<SetupFinding> SetupCheck::CheckRoom() {
  struct Need {
    fs::path folder;
    uint64_t bytes;
  };
  const Need needs[] = {
      {places_.work_folder, PackageBytesToWrite() + kWorkFolderBackups * kBackupRoomBytes},
      {places_.backup_store, kStoreBackups * kBackupRoomBytes},
  };
  // One finding per file system, with what every folder on it needs.
  std::vector<std::pair<uint64_t, SetupFinding>> by_file_system;
  std::vector<SetupFinding> findings;
  for (const Need& need : needs) {
    // An unnamed folder already has its finding from CheckFolder.
    if (need.folder.empty()) continue;
    SetupFinding finding{.item = SetupItem::kFreeSpace, .subject = need.folder.string()};
    const std::optional<FileSystemRoom> room = probe_.RoomAt(need.folder);
    if (!room) {
      // Unknown room is reported per folder and joins no file system's total.
      finding.what = SetupCase::kRoomUnknown;
      findings.push_back(finding);
      continue;
    }
    const auto shared =
        std::find_if(by_file_system.begin(), by_file_system.end(),
                     [&](const auto& entry) { return entry.first == room->file_system; });
    if (shared != by_file_system.end()) {
      // A second folder on the same file system adds its need to the first finding, whose subject
      // stays the first folder: with both on one disk the need is the package plus 48 MiB.
      shared->second.needed_bytes += need.bytes;
      continue;
    }
    finding.needed_bytes = need.bytes;
    finding.available_bytes = room->available_bytes;
    by_file_system.emplace_back(room->file_system, finding);
  }
  for (auto& [file_system, finding] : by_file_system) {
    // Judged only after every folder's need has been added.
    finding.what = finding.available_bytes >= finding.needed_bytes ? SetupCase::kRoomEnough
                                                                   : SetupCase::kRoomShort;
    findings.push_back(std::move(finding));
  }
  return findings;
}

}  // namespace tandor
