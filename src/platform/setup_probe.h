// What the system can tell about the user's set-up for the device, for the set-up check of the
// front ends (`tandor-update doctor`): whether this user may use a port's device node, whether a
// program runs, whether a folder the program writes into is fit for it, and how much room its
// file system has left. Only questions are asked here: nothing is created or changed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tandor {

struct DeviceNodeAccess {
  bool present = false;           // the node (or what its link leads to) exists
  bool usable = false;            // this process may open it for reading and writing now
  std::string group{};            // the group the node belongs to ("dialout"); empty when unknown
  bool group_may_use = false;     // the node's mode lets that group read and write it
  bool process_in_group = false;  // this process has that group now
  // The group database lists this user in that group: a login started after the user was added
  // has it, the one running this process may not.
  bool user_in_group = false;
};

enum class FolderState {
  kUsable,            // a folder this user may write into (and, where asked, a private one)
  kCreatable,         // not there; the folder it would be made in may be written into
  kNoWritableParent,  // not there, and the folder it would be made in is missing or closed
  kLink,              // a symbolic link (private folders only)
  kNotFolder,         // something else than a folder
  kOtherOwner,        // a folder of another user (private folders only)
  kOpenToOthers,      // group or others may write into it (private folders only)
  kNotWritable,       // this user may not write into it
};

// How the program makes and uses a folder it writes into.
enum class FolderUse {
  // Made one level deep (its parent must exist), and refused unless it is a folder of the user's
  // own that nobody else may write into: the default work folder.
  kPrivate,
  // Made one level deep, and used wherever it leads: a work folder the user named.
  kOneLevel,
  // Made with every missing folder above it, and used wherever it leads: the backups' store.
  kWithParents,
};

struct FileSystemRoom {
  uint64_t available_bytes = 0;  // what this user may still write there
  uint64_t file_system = 0;      // the file system's identity: equal for folders on the same one
};

class SetupProbe {
 public:
  virtual ~SetupProbe() = default;

  // The device node at `device_path` (a link is followed). POSIX: its mode, group and this
  // process's access as the kernel decides it (ACLs, such as those udev's "uaccess" gives the
  // user of the seat, count). Windows: ports have no device node; nothing is present.
  virtual DeviceNodeAccess ExamineDeviceNode(const std::string& device_path) = 0;

  // Whether a running process's program is named `name`. POSIX: a /proc/<pid>/comm under the
  // probe's process folder reads `name` (the kernel keeps 15 characters of it). Windows: the
  // system's process list, by executable name without ".exe".
  virtual bool ProgramRuns(std::string_view name) = 0;

  // What `folder` is for the program, used as `use` says. Windows: existence and kind only; the
  // user's own folders there are closed to other users by the system.
  virtual FolderState ExamineFolder(const std::filesystem::path& folder, FolderUse use) = 0;

  // The room on the file system that holds `folder`, or would hold it (its nearest existing
  // folder above). nothing: the system could not tell.
  virtual std::optional<FileSystemRoom> RoomAt(const std::filesystem::path& folder) = 0;
};

// The running system's answers. `processes`: the folder of the process table (POSIX; tests point
// it at a fake tree); Windows asks the system instead.
std::unique_ptr<SetupProbe> MakeSystemSetupProbe(std::filesystem::path processes);

// The process table's folder: POSIX "/proc"; Windows: none (empty).
std::filesystem::path SystemProcessFolder();

// The folders the device manager (udev) reads rule files from, the strongest first: a file there
// hides a file of the same name in every later folder. Windows: none (it has no udev).
std::vector<std::filesystem::path> UdevRuleFolders();

}  // namespace tandor
