// The set-up check behind `doctor` against a fake machine: a fake sysfs tree and port registry, a
// fake process table, fake udev rule folders (holding the rule the project installs), a work folder
// and a backups' store in a temporary folder. Device node access and free space, which a test run
// as root could not make fail, come from a probe whose answers the case sets.
#include "app/setup_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "fake_sysfs.h"
#include "platform/posix/registry_port_list.h"
#include "tmp_dir.h"

namespace tandor {
namespace {

namespace fs = std::filesystem;

// 2^20 bytes, 1048576.
constexpr uint64_t kMebibyte = uint64_t{1} << 20;
// The size written into the fake manifest's one file; the room expectations are derived from it.
constexpr uint64_t kPackageFileBytes = 1000000;
// USB strings handed to FakeSysfs::AddDevice for the project's device and, below, for that device
// in download mode.
const testing::UsbStrings kTelnova{"1e0e", "9001", "TELNOVA", "TELNOVA Mobile"};
const testing::UsbStrings kDownloadMode{"05c6", "9008", "Qualcomm CDMA Technologies MSM",
                                        "QHSUSB__BULK"};

// Reads the file that TANDOR_UDEV_RULE names, so the fake machine holds the same rule text the
// project installs; a file that cannot be opened yields empty text.
std::string ShippedRule() {
  std::ifstream in(TANDOR_UDEV_RULE);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The registry's ports, then the USB serial ports, as the programs list them.
class MachinePorts final : public PortList {
 public:
  // The registry list reads ports from a folder; the USB list reads the fake sysfs tree and its
  // devices folder.
  MachinePorts(std::string registry, const testing::FakeSysfs& sysfs)
      : registry_(std::move(registry)), usb_(sysfs.root().string(), sysfs.devices().string()) {}
  bool Enumerate(std::vector<PortInfo>& ports) override {
    std::vector<PortInfo> usb;
    // The registry is read first; if it fails the USB list is not read, and either failure makes
    // the whole list fail.
    if (!registry_.Enumerate(ports) || !usb_.Enumerate(usb)) return false;
    ports.insert(ports.end(), usb.begin(), usb.end());
    return true;
  }

 private:
  RegistryPortList registry_;
  SysfsPortList usb_;
};

// Always fails with an empty list, for the case where the port list cannot be read.
class UnreadablePorts final : public PortList {
 public:
  bool Enumerate(std::vector<PortInfo>& ports) override {
    ports.clear();
    return false;
  }
};

// The system's answers, but device nodes and free space as the case sets them.
class ScriptedProbe final : public SetupProbe {
 public:
  // The system probe runs over the fake proc folder, so ProgramRuns sees only the processes a case
  // writes there.
  explicit ScriptedProbe(fs::path proc) : system_(MakeSystemSetupProbe(std::move(proc))) {}

  // A node the case scripted by path wins; any other path goes to the system probe.
  DeviceNodeAccess ExamineDeviceNode(const std::string& path) override {
    const auto node = nodes.find(path);
    return node != nodes.end() ? node->second : system_->ExamineDeviceNode(path);
  }
  bool ProgramRuns(std::string_view name) override { return system_->ProgramRuns(name); }
  FolderState ExamineFolder(const fs::path& folder, FolderUse use) override {
    return system_->ExamineFolder(folder, use);
  }
  // A folder with its own entry gets that answer, even nullopt; any other folder gets
  // default_room.
  std::optional<FileSystemRoom> RoomAt(const fs::path& folder) override {
    const auto room = rooms.find(folder);
    return room != rooms.end() ? room->second : default_room;
  }

  std::map<std::string, DeviceNodeAccess> nodes;
  std::map<fs::path, std::optional<FileSystemRoom>> rooms;
  // 2^40 bytes on file system 1; the room test gives the store file system 2 to split the
  // findings.
  std::optional<FileSystemRoom> default_room = FileSystemRoom{uint64_t{1} << 40, 1};

 private:
  // Holds the system probe that the pass-through methods call.
  std::unique_ptr<SetupProbe> system_;
};

// A machine on which everything is ready but what a case changes.
class FakeMachine {
  // First: everything else lives in it.
  testing::TmpDir dir_;

 public:
  // dir_ is declared first, so its folder exists before probe and ports_ are built from paths in
  // it; sysfs is declared before ports_, which reads it.
  FakeMachine() : probe(dir_.path() / "proc"), ports_(Path("registry").string(), sysfs) {
    // Creates every folder the places and the probe point into before anything is written there.
    for (const char* folder : {"registry", "proc", "etc-rules", "lib-rules", "run", "state"})
      fs::create_directories(Path(folder));
    places.ports = &ports_;
    places.udev_rule_folders = {Path("etc-rules"), Path("lib-rules")};
    places.work_folder = Path("run") / "TandorUpdate";
    places.work_folder_use = FolderUse::kPrivate;
    places.backup_store = Path("state") / "tandor-update" / "backups";
    // The work folder exists with owner-only permissions, the state the ready case expects; cases
    // change it to a link, open it to all or remove its parent.
    fs::create_directory(places.work_folder);
    fs::permissions(places.work_folder, fs::perms::owner_all);
    places.package = &package_;
    // The installed rule sits in the lib folder; cases hide it with a copy in the etc folder, mask
    // it or remove it.
    InstallRule("lib-rules", ShippedRule());
  }

  fs::path Path(const std::string& name) const { return dir_.path() / name; }

  // A simulated device's port in the registry, its device node a link of ours to /dev/ptmx: a
  // serial device's node is needed, since the port list passes over entries that lead to none.
  void AddRegistryPort(const std::string& name, const std::string& node) {
    // The node links to /dev/ptmx, and the registry entry, named after the port, links to the
    // node.
    fs::create_symlink("/dev/ptmx", Path(node));
    fs::create_symlink(Path(node), Path("registry") / name);
  }
  // Writes a fake process entry whose comm file holds the program name.
  void RunProgram(const std::string& pid, const std::string& name) const {
    fs::create_directories(Path("proc") / pid);
    std::ofstream(Path("proc") / pid / "comm") << name << "\n";
  }
  // Writes the rule file under its installed name into the folder and returns its path.
  fs::path InstallRule(const std::string& folder, const std::string& text) const {
    const fs::path rule = Path(folder) / kUdevRuleFileName;
    std::ofstream(rule) << text;
    return rule;
  }
  // The node's path under the fake sysfs devices folder, the key that ScriptedProbe::nodes is
  // looked up by.
  std::string DevicePath(const std::string& node) const {
    return (sysfs.devices() / node).string();
  }

  // A new check on each call, so changes to places or probe between runs take effect.
  std::vector<SetupFinding> Run() { return SetupCheck(places, probe).Run(); }

  testing::FakeSysfs sysfs;
  ScriptedProbe probe;
  SetupPlaces places;

 private:
  // A manifest header, a firmware line and one file line with its size and a 64-character field;
  // the dereference assumes Parse accepts this text.
  static PackageManifest Package() {
    const std::string text = "tandor-package-manifest 1\nfirmware TEST\nfile armprg.bin " +
                             std::to_string(kPackageFileBytes) + " " + std::string(64, 'a') + "\n";
    return *PackageManifest::Parse(
        std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  }

  MachinePorts ports_;
  PackageManifest package_ = Package();
};

// Returns the first finding for the item, or nullptr if the check made none.
const SetupFinding* FindingOf(const std::vector<SetupFinding>& findings, SetupItem item) {
  for (const SetupFinding& finding : findings) {
    if (finding.item == item) return &finding;
  }
  return nullptr;
}
// The findings must outlive the pointer.
const SetupFinding* FindingOf(std::vector<SetupFinding>&& findings, SetupItem item) = delete;

// One diagnostic port, a running ModemManager and the installed rule give an OK finding for each
// of the six items, in this order.
TEST(SetupCheckTest, AReadyMachineHasNoProblem) {
  FakeMachine machine;
  machine.AddRegistryPort("TELNOVA Mobile Diag Interface (COM7)", "pts7");
  machine.RunProgram("812", "ModemManager");

  const std::vector<SetupFinding> findings = machine.Run();

  // The count is asserted first so the indexed checks below stay in range.
  ASSERT_EQ(findings.size(), 6u);
  for (const SetupFinding& finding : findings) {
    EXPECT_EQ(finding.status(), SetupStatus::kOk) << static_cast<int>(finding.item);
  }
  EXPECT_EQ(findings[0].what, SetupCase::kPortUsable);
  EXPECT_EQ(findings[0].subject, "COM7");
  EXPECT_EQ(findings[1].what, SetupCase::kModemManagerKeptOff);
  EXPECT_EQ(findings[2].what, SetupCase::kRuleInstalled);
  EXPECT_EQ(findings[2].subject, machine.Path("lib-rules/70-tandor-update.rules").string());
  EXPECT_EQ(findings[3].what, SetupCase::kFolderReady);
  EXPECT_EQ(findings[4].what, SetupCase::kFolderCreatable);
  EXPECT_EQ(findings[5].what, SetupCase::kRoomEnough);
}

// Each case changes one thing on a fresh ready machine and checks the finding for one item and,
// where given, its subject.
TEST(SetupCheckTest, EachProblemIsReportedWithWhatItIsAbout) {
  const DeviceNodeAccess dialout{.present = true, .group = "dialout", .group_may_use = true};
  struct Case {
    const char* name;
    std::function<void(FakeMachine&)> set_up;
    SetupItem item;
    SetupCase what;
    std::function<std::string(const FakeMachine&)> subject;  // null: not compared
  };
  const Case cases[] = {
      {"nothing plugged in", [](FakeMachine&) {}, SetupItem::kDevicePort, SetupCase::kNoDevicePort,
       nullptr},
      {"the port list cannot be read",
       [](FakeMachine& m) {
         // Static, because places keeps a pointer that must outlive this lambda.
         static UnreadablePorts unreadable;
         m.places.ports = &unreadable;
       },
       SetupItem::kDevicePort, SetupCase::kPortListUnreadable, nullptr},
      {"a USB port only its group may use",
       [&](FakeMachine& m) {
         m.sysfs.AddDevice("1-1", kTelnova);
         m.sysfs.AddTty("1-1", 0, "Mobile Diag Interface", "ttyUSB0");
         // The node allows its group, and the user is not in it, so the port needs the group; its
         // subject is COM100.
         m.probe.nodes[m.DevicePath("ttyUSB0")] = dialout;
       },
       SetupItem::kDevicePort, SetupCase::kPortNeedsGroup,
       [](const FakeMachine&) { return std::string("COM100"); }},
      {"a group joined after the login began",
       [&](FakeMachine& m) {
         m.sysfs.AddDevice("1-1", kTelnova);
         m.sysfs.AddTty("1-1", 0, "Mobile Diag Interface", "ttyUSB0");
         // The user is in the group, yet the case expects a new login to be needed.
         DeviceNodeAccess joined = dialout;
         joined.user_in_group = true;
         m.probe.nodes[m.DevicePath("ttyUSB0")] = joined;
       },
       SetupItem::kDevicePort, SetupCase::kPortNeedsNewLogin, nullptr},
      {"a port no group of the user may use",
       [](FakeMachine& m) {
         // The device in download mode, behind a modem's port that is not the device's.
         m.sysfs.AddDevice("1-1", {"2c7c", "0125", "Quectel", "EC25"});
         // A modem's port, not the device's, sits beside the download-mode device, whose node only
         // root's group owns.
         m.sysfs.AddTty("1-1", 2, "Modem", "ttyUSB0");
         m.sysfs.AddDevice("1-2", kDownloadMode);
         m.sysfs.AddTty("1-2", 0, "", "ttyUSB1");
         // The download-mode port's subject is COM101.
         m.probe.nodes[m.DevicePath("ttyUSB1")] = {.present = true, .group = "root"};
       },
       SetupItem::kDevicePort, SetupCase::kPortClosed,
       [](const FakeMachine&) { return std::string("COM101"); }},
      {"a registered port whose node is gone",
       [](FakeMachine& m) {
         // The registry entry links to a node path that is never created.
         fs::create_symlink(m.Path("pts9"),
                            m.Path("registry") / "TELNOVA Mobile Diag Interface (COM9)");
       },
       SetupItem::kDevicePort, SetupCase::kPortNodeMissing,
       [](const FakeMachine&) { return std::string("COM9"); }},
      {"ModemManager runs and no rule is installed",
       [](FakeMachine& m) {
         // With the rule removed, a running ModemManager is reported as able to take the ports.
         fs::remove(m.Path("lib-rules") / kUdevRuleFileName);
         m.RunProgram("812", "ModemManager");
       },
       SetupItem::kModemManager, SetupCase::kModemManagerMayTakePorts, nullptr},
      {"no rule is installed",
       [](FakeMachine& m) { fs::remove(m.Path("lib-rules") / kUdevRuleFileName); },
       SetupItem::kUdevRule, SetupCase::kRuleMissing, nullptr},
      {"the rule is masked by a link to /dev/null",
       [](FakeMachine& m) {
         // A link to /dev/null under the rule's name in the etc folder masks the installed rule,
         // and the finding names that link.
         fs::create_symlink("/dev/null", m.Path("etc-rules") / kUdevRuleFileName);
       },
       SetupItem::kUdevRule, SetupCase::kRuleMasked,
       [](const FakeMachine& m) { return (m.Path("etc-rules") / kUdevRuleFileName).string(); }},
      {"ModemManager runs and the rule is masked",
       [](FakeMachine& m) {
         // An empty copy in the etc folder hides the installed rule, so ModemManager is reported
         // as in the case with no rule.
         m.InstallRule("etc-rules", "");
         m.RunProgram("812", "ModemManager");
       },
       SetupItem::kModemManager, SetupCase::kModemManagerMayTakePorts, nullptr},
      {"a local copy hides the rule and lacks the ModemManager part",
       [](FakeMachine& m) { m.InstallRule("etc-rules", "SUBSYSTEM==\"tty\", TAG+=\"uaccess\"\n"); },
       SetupItem::kUdevRule, SetupCase::kRuleIncomplete,
       [](const FakeMachine& m) { return (m.Path("etc-rules") / kUdevRuleFileName).string(); }},
      {"a rule whose access line is commented out",
       [](FakeMachine& m) {
         // A line that starts with "#" does not count as the access part, so the rule is
         // incomplete.
         m.InstallRule("lib-rules",
                       "# TAG+=\"uaccess\"\nSUBSYSTEM==\"tty\", ENV{ID_MM_DEVICE_IGNORE}=\"1\"\n");
       },
       SetupItem::kUdevRule, SetupCase::kRuleIncomplete, nullptr},
      {"a system without udev", [](FakeMachine& m) { m.places.udev_rule_folders.clear(); },
       SetupItem::kUdevRule, SetupCase::kNoUdev, nullptr},
      {"the work folder is a link",
       [](FakeMachine& m) {
         // The folder is replaced by a link to another folder that exists.
         fs::remove(m.places.work_folder);
         fs::create_directory_symlink(m.Path("state"), m.places.work_folder);
       },
       SetupItem::kWorkFolder, SetupCase::kFolderLink,
       [](const FakeMachine& m) { return m.places.work_folder.string(); }},
      {"others may write into the work folder",
       [](FakeMachine& m) { fs::permissions(m.places.work_folder, fs::perms::all); },
       SetupItem::kWorkFolder, SetupCase::kFolderOpenToOthers, nullptr},
      {"the work folder's parent is missing",
       [](FakeMachine& m) { m.places.work_folder = m.Path("gone") / "TandorUpdate"; },
       SetupItem::kWorkFolder, SetupCase::kFolderNoParent, nullptr},
      {"the system names no work folder", [](FakeMachine& m) { m.places.work_folder.clear(); },
       SetupItem::kWorkFolder, SetupCase::kFolderUnnamed, nullptr},
      {"the backups' store is a file",
       [](FakeMachine& m) {
         fs::create_directories(m.places.backup_store.parent_path());
         std::ofstream(m.places.backup_store) << "x";
       },
       SetupItem::kBackupStore, SetupCase::kFolderNotFolder, nullptr},
      {"too little room",
       [](FakeMachine& m) {
         // 10 MiB is below the need worked out in the room test.
         m.probe.default_room = FileSystemRoom{10 * kMebibyte, 1};
       },
       SetupItem::kFreeSpace, SetupCase::kRoomShort, nullptr},
      {"the room cannot be read", [](FakeMachine& m) { m.probe.default_room = std::nullopt; },
       SetupItem::kFreeSpace, SetupCase::kRoomUnknown, nullptr},
  };
  // A fresh machine per case, so no change leaks into the next.
  for (const Case& c : cases) {
    FakeMachine machine;
    c.set_up(machine);
    const std::vector<SetupFinding> findings = machine.Run();
    const SetupFinding* finding = FindingOf(findings, c.item);
    ASSERT_NE(finding, nullptr) << c.name;
    EXPECT_EQ(finding->what, c.what) << c.name;
    // Cases with a null subject leave it unchecked.
    if (c.subject) {
      EXPECT_EQ(finding->subject, c.subject(machine)) << c.name;
    }
  }
}

TEST(SetupCheckTest, APortOnlyItsGroupMayUseNamesTheNodeAndTheGroup) {
  FakeMachine machine;
  machine.sysfs.AddDevice("1-1", kTelnova);
  machine.sysfs.AddTty("1-1", 0, "Mobile Diag Interface", "ttyUSB0");
  // The same node as in the matching case above, here to check the node path, the group and the
  // problem status.
  machine.probe.nodes[machine.DevicePath("ttyUSB0")] = {
      .present = true, .group = "dialout", .group_may_use = true};

  const std::vector<SetupFinding> findings = machine.Run();
  const SetupFinding* port = FindingOf(findings, SetupItem::kDevicePort);

  ASSERT_NE(port, nullptr);
  EXPECT_EQ(port->path, machine.DevicePath("ttyUSB0"));
  EXPECT_EQ(port->group, "dialout");
  EXPECT_EQ(port->status(), SetupStatus::kProblem);
}

TEST(SetupCheckTest, RoomIsCountedPerFileSystemLessWhatAnEarlierUnpackLeft) {
  FakeMachine machine;
  // An earlier run unpacked 400000 bytes of the package file: they are written over.
  std::ofstream(machine.places.work_folder / "armprg.bin") << std::string(400000, 'x');
  // Worked: (1000000 - 400000) + 2 * kBackupRoomBytes = 600000 + 2 * kBackupRoomBytes; only the
  // bytes not yet unpacked count.
  const uint64_t work_need = (kPackageFileBytes - 400000) + 2 * kBackupRoomBytes;

  // One file system for both: one finding with the sum.
  std::vector<SetupFinding> findings = machine.Run();
  ASSERT_EQ(findings.size(), 6u);
  // Work folder and store share file system 1, so their needs are summed into the one room
  // finding.
  EXPECT_EQ(findings[5].needed_bytes, work_need + kBackupRoomBytes);

  // The store on a file system of its own: a finding each, the short one a problem.
  machine.probe.rooms[machine.places.backup_store] = FileSystemRoom{kMebibyte, 2};
  findings = machine.Run();
  ASSERT_EQ(findings.size(), 7u);
  EXPECT_EQ(findings[5].subject, machine.places.work_folder.string());
  EXPECT_EQ(findings[5].needed_bytes, work_need);
  EXPECT_EQ(findings[5].what, SetupCase::kRoomEnough);
  EXPECT_EQ(findings[6].subject, machine.places.backup_store.string());
  EXPECT_EQ(findings[6].needed_bytes, kBackupRoomBytes);
  EXPECT_EQ(findings[6].available_bytes, kMebibyte);
  // The store is short although the work folder has room, so kBackupRoomBytes must exceed 1 MiB.
  EXPECT_EQ(findings[6].what, SetupCase::kRoomShort);
}

}  // namespace
}  // namespace tandor
