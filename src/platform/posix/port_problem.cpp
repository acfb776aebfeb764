#include "platform/port_problem.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <vector>

namespace tandor {
namespace {

// The kernel's list of tty drivers, one a line: driver name, node name, major number, minors,
// type ("usbserial /dev/ttyUSB 188 0-511 serial"). Pseudo-terminals are listed as well.
constexpr char kTtyDrivers[] = "/proc/tty/drivers";

// The major numbers of the tty drivers; empty when the list cannot be read.
std::vector<unsigned> TtyMajors() {
  std::vector<unsigned> majors;
  std::ifstream in(kTtyDrivers);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string driver;
    std::string node;
    unsigned major = 0;
    if (fields >> driver >> node >> major) majors.push_back(major);
  }
  return majors;
}

bool IsTtyDevice(const struct stat& status) {
  if (!S_ISCHR(status.st_mode)) return false;
  const std::vector<unsigned> majors = TtyMajors();
  if (majors.empty()) return true;
  const unsigned major_number = major(status.st_rdev);
  for (const unsigned tty_major : majors) {
    if (tty_major == major_number) return true;
  }
  return false;
}

}  // namespace

PortNode ExaminePortNode(const std::string& device_path) {
  struct stat status {};
  if (::stat(device_path.c_str(), &status) != 0) {
    // A folder on the way we may not look into hides nothing we know of: the open will tell.
    return errno == EACCES ? PortNode::kSerialDevice : PortNode::kMissing;
  }
  return IsTtyDevice(status) ? PortNode::kSerialDevice : PortNode::kNotSerial;
}

PortProblem ClassifyOpenFailure(const std::string& device_path, const OsError& open_error) {
  if (!device_path.empty()) {
    switch (ExaminePortNode(device_path)) {
      case PortNode::kMissing:
        return PortProblem::kNoSuchDevice;
      case PortNode::kNotSerial:
        return PortProblem::kNotSerial;
      case PortNode::kSerialDevice:
        break;
    }
  }
  switch (open_error.code) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
      return PortProblem::kNoSuchDevice;
    case EACCES:
    case EPERM:
      return PortProblem::kPermissionDenied;
    case EWOULDBLOCK:  // the exclusive lock of another opener
    case EBUSY:
      return PortProblem::kBusy;
    case ENOTTY:
    case EINVAL:
      return PortProblem::kNotSerial;
    default:
      return PortProblem::kUnknown;
  }
}

}  // namespace tandor
