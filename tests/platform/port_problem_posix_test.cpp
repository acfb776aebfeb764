// Why a port could not be opened, told from the node and the failed open's error.
#include "platform/port_problem.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include "tmp_dir.h"

namespace tandor {
namespace {

TEST(PortProblemTest, TheNodeSpeaksBeforeTheError) {
  testing::TmpDir dir;
  std::ofstream(dir.path() / "file") << "x";
  struct Case {
    std::string path;
    int error;
    PortProblem problem;
  };
  const Case cases[] = {
      // /dev/ptmx stands for a serial device: a tty driver's node.
      {"/dev/ptmx", EACCES, PortProblem::kPermissionDenied},
      {"/dev/ptmx", EWOULDBLOCK, PortProblem::kBusy},  // another opener's exclusive lock
      {"/dev/ptmx", ENOTTY, PortProblem::kNotSerial},
      {"/dev/ptmx", EIO, PortProblem::kUnknown},
      // Whatever the open said, a missing node or one of another kind is that.
      {(dir.path() / "gone").string(), EACCES, PortProblem::kNoSuchDevice},
      {(dir.path() / "file").string(), EWOULDBLOCK, PortProblem::kNotSerial},
      {dir.path().string(), EBUSY, PortProblem::kNotSerial},
      {"/dev/null", EWOULDBLOCK, PortProblem::kNotSerial},
      // No path (a COM number the list does not have): the error alone.
      {"", ENOENT, PortProblem::kNoSuchDevice},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClassifyOpenFailure(c.path, OsError{"open", c.error}), c.problem)
        << c.path << " " << c.error;
  }
}

}  // namespace
}  // namespace tandor
