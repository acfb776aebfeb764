#include "platform/port_problem.h"

#include <windows.h>

namespace tandor {

PortNode ExaminePortNode(const std::string&) {
  return PortNode::kSerialDevice;
}

PortProblem ClassifyOpenFailure(const std::string&, const OsError& open_error) {
  switch (open_error.code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return PortProblem::kNoSuchDevice;
    // A COM port is opened for exclusive use: "access denied" is another program holding it.
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return PortProblem::kBusy;
    default:
      return PortProblem::kUnknown;
  }
}

}  // namespace tandor
