// The launcher against a small program (launcher_probe) copied into a temporary folder, which is
// also the current folder: the programs start in the caller's current folder.
#include "platform/launcher.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "platform/clock.h"
#include "tmp_dir.h"

namespace tandor {
namespace {

namespace fs = std::filesystem;

const std::function<bool()> kNeverStop = [] { return false; };

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class LauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // CTest runs the test in its build folder, where the probe is built.
    const fs::path built = fs::current_path() / TANDOR_LAUNCHER_PROBE;
    ASSERT_TRUE(fs::exists(built)) << built;
    program_ = (dir_.path() / ("probe" + built.extension().string())).string();
    fs::copy_file(built, program_);
    before_ = fs::current_path();
    fs::current_path(dir_.path());
  }
  void TearDown() override { fs::current_path(before_); }

  void AllowToFinish() { std::ofstream(dir_.path() / "go") << "go"; }

  // Waits (bounded, 10 s) for the probe's mark.
  bool WaitForMark() {
    const fs::path mark = dir_.path() / "ran";
    for (int i = 0; i < 1000 && !fs::exists(mark); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return fs::exists(mark);
  }

  testing::TmpDir dir_;
  fs::path before_;
  std::string program_;
};

TEST_F(LauncherTest, RunAndWaitReturnsOnlyAfterTheProgramEnded) {
  AllowToFinish();
  EXPECT_TRUE(RunAndWait(SystemLauncher(), SystemClock(), program_, "/Verysilent", kNeverStop));
  EXPECT_EQ(ReadFile(dir_.path() / "ran"), "/Verysilent\n");
}

TEST_F(LauncherTest, ParametersAreSplitAtSpaces) {
  AllowToFinish();
  EXPECT_TRUE(RunAndWait(SystemLauncher(), SystemClock(), program_, " /a  /b ", kNeverStop));
  EXPECT_EQ(ReadFile(dir_.path() / "ran"), "/a /b\n");
}

TEST_F(LauncherTest, MissingProgramIsNotStarted) {
  const std::string missing = (dir_.path() / "scsi.exe").string();
  EXPECT_FALSE(RunAndWait(SystemLauncher(), SystemClock(), missing, "/Verysilent", kNeverStop));
  EXPECT_FALSE(SystemLauncher().Start(missing));
}

TEST_F(LauncherTest, RunAndWaitStopsWaitingWhenAskedAndLeavesTheProgramRunning) {
  // The probe waits for "go", which comes only after the wait: asked to stop after its first
  // look, RunAndWait must return while the program still runs.
  int looks = 0;
  EXPECT_TRUE(
      RunAndWait(SystemLauncher(), SystemClock(), program_, "/x", [&] { return ++looks > 1; }));
  EXPECT_EQ(looks, 2);
  EXPECT_FALSE(fs::exists(dir_.path() / "ran"));
  AllowToFinish();
  ASSERT_TRUE(WaitForMark());
  EXPECT_EQ(ReadFile(dir_.path() / "ran"), "/x\n");
}

TEST_F(LauncherTest, StartReturnsBeforeTheProgramEnds) {
  EXPECT_TRUE(SystemLauncher().Start(program_));
  // Start returned while the probe still waits for "go", so its mark cannot be there yet.
  EXPECT_FALSE(fs::exists(dir_.path() / "ran"));
  AllowToFinish();
  ASSERT_TRUE(WaitForMark());
  EXPECT_EQ(ReadFile(dir_.path() / "ran"), "\n");
}

}  // namespace
}  // namespace tandor
