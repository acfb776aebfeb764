// The set-up check behind `tandor-update doctor`: what this user's system needs before the tool
// can work on the device (access to the device's port, no modem manager on it, the device rule
// installed, a fit work folder and backups' store, room for the package and the backups). Each
// finding says what was found; the front end words it and says how to fix it. Nothing is created
// or changed. The places looked at are given, so that tests can point them at a fake tree.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "package/package_manifest.h"
#include "platform/port_list.h"
#include "platform/setup_probe.h"

namespace tandor {

// The name the device rule is installed under. The number orders it before the rules that act on
// the "uaccess" tag (73-seat-late.rules), as that tag needs.
inline constexpr char kUdevRuleFileName[] = "70-tandor-update.rules";

// The room one backup of the device is allowed on disk. A backup is the NV file (136 bytes per
// item: some 100 KB for the shipped lists), the EFS item files and the Wi-Fi calibration files (a
// few hundred KB together) and its manifest; this leaves room for ten times as much.
inline constexpr uint64_t kBackupRoomBytes = uint64_t{16} << 20;
// A run keeps its backup in the work folder and, when it fails, a copy in "SaveNV" there too.
inline constexpr uint64_t kWorkFolderBackups = 2;
// The store gets one backup per run.
inline constexpr uint64_t kStoreBackups = 1;

enum class SetupItem {
  kDevicePort,
  kModemManager,
  kUdevRule,
  kWorkFolder,
  kBackupStore,
  kFreeSpace
};

enum class SetupStatus { kOk, kProblem, kNotChecked };

enum class SetupCase {
  // kDevicePort
  kPortUsable,          // this user may read and write the device's port
  kPortOpenedByNumber,  // the system opens the port by its COM number (no device node to check)
  kNoDevicePort,        // the device is not plugged in: nothing to check
  kPortListUnreadable,  // the system's port list could not be read
  kPortNodeMissing,     // the port is listed, its device node is not there
  kPortNeedsNewLogin,   // the user was added to the port's group after this login began
  kPortNeedsGroup,      // the port's group may use it; the user is not in that group
  kPortClosed,          // no group or rule gives this user the port
  // kModemManager
  kModemManagerAbsent,        // ModemManager does not run
  kModemManagerKeptOff,       // it runs; the installed device rule keeps it off the device
  kModemManagerMayTakePorts,  // it runs, and nothing keeps it off the device's ports
  // kUdevRule
  kNoUdev,          // the system has no udev (nothing to install)
  kRuleInstalled,   // the device rule is installed whole
  kRuleMissing,     // no device rule in any of udev's rule folders
  kRuleMasked,      // the rule file that counts is empty or a link to /dev/null
  kRuleIncomplete,  // the rule file that counts lacks the user access or the ModemManager part
  // kWorkFolder, kBackupStore
  kFolderUnnamed,       // the system names no folder for it
  kFolderReady,         // there and fit
  kFolderCreatable,     // not there yet; it can be made
  kFolderNoParent,      // not there, and it cannot be made
  kFolderLink,          // a symbolic link where a private folder must be
  kFolderNotFolder,     // something else than a folder
  kFolderOtherOwner,    // a folder of another user
  kFolderOpenToOthers,  // other users may write into it
  kFolderNotWritable,   // this user may not write into it
  // kFreeSpace
  kRoomEnough,   // the file system has the room the package and the backups need
  kRoomShort,    // it has less
  kRoomUnknown,  // the system could not tell
};

// Whether a case is fine, a problem or a check that could not be made.
SetupStatus StatusOf(SetupCase what);

struct SetupFinding {
  SetupItem item = SetupItem::kDevicePort;
  SetupCase what = SetupCase::kNoDevicePort;
  std::string subject{};  // what it is about: the port ("COM100"), a folder, the rule file
  std::string path{};     // the port's device node
  std::string group{};    // the group the port's node belongs to
  uint64_t needed_bytes = 0;
  uint64_t available_bytes = 0;

  SetupStatus status() const { return StatusOf(what); }
};

struct SetupPlaces {
  PortList* ports = nullptr;  // the present ports (the port registry and the USB serial ports)
  std::vector<std::filesystem::path> udev_rule_folders;  // the strongest first
  std::filesystem::path work_folder;                     // empty: the system names none
  FolderUse work_folder_use = FolderUse::kPrivate;
  std::filesystem::path backup_store;        // empty: the system names none
  const PackageManifest* package = nullptr;  // the package the program carries; null: none
};

class SetupCheck {
 public:
  SetupCheck(SetupPlaces places, SetupProbe& probe) : places_(std::move(places)), probe_(probe) {}

  // Every finding, in the order of SetupItem (free space: one finding per file system).
  std::vector<SetupFinding> Run();

 private:
  struct RuleFile {
    SetupCase state = SetupCase::kRuleMissing;
    std::filesystem::path path;
    bool keeps_modem_manager_off = false;
  };

  SetupFinding CheckDevicePort();
  SetupFinding CheckModemManager(const RuleFile& rule);
  SetupFinding CheckRule(const RuleFile& rule) const;
  SetupFinding CheckFolder(SetupItem item, const std::filesystem::path& folder, FolderUse use);
  std::vector<SetupFinding> CheckRoom();
  RuleFile FindRule() const;
  // The bytes unpacking the package adds to the work folder: its files less those of an earlier
  // run, which are written over.
  uint64_t PackageBytesToWrite() const;

  SetupPlaces places_;
  SetupProbe& probe_;
};

}  // namespace tandor
