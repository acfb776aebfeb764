// The POSIX launcher against a small shell script that records its arguments.
#include "platform/launcher.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tmp_dir.h"

namespace tandor {
namespace {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class LauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    script_ = dir_.path() / "setup.exe";
    // The script writes its mark only once the test has created "go" (waiting at most 10 s).
    std::ofstream(script_) << "#!/bin/sh\ncd \"$(dirname \"$0\")\"\n"
                              "for i in $(seq 200); do [ -e go ] && break; sleep 0.05; done\n"
                              "echo \"$@\" > ran\n";
    std::filesystem::permissions(script_, std::filesystem::perms::owner_all);
  }

  void AllowToFinish() { std::ofstream(dir_.path() / "go") << "go"; }

  testing::TmpDir dir_;
  std::filesystem::path script_;
};

TEST_F(LauncherTest, RunAndWaitReturnsOnlyAfterTheProgramEnded) {
  AllowToFinish();
  EXPECT_TRUE(SystemLauncher().RunAndWait(script_.string(), "/Verysilent"));
  EXPECT_EQ(ReadFile(dir_.path() / "ran"), "/Verysilent\n");
}

TEST_F(LauncherTest, ParametersAreSplitAtSpaces) {
  AllowToFinish();
  EXPECT_TRUE(SystemLauncher().RunAndWait(script_.string(), " /a  /b "));
  EXPECT_EQ(ReadFile(dir_.path() / "ran"), "/a /b\n");
}

TEST_F(LauncherTest, MissingProgramIsNotStarted) {
  const std::string missing = (dir_.path() / "scsi.exe").string();
  EXPECT_FALSE(SystemLauncher().RunAndWait(missing, "/Verysilent"));
  EXPECT_FALSE(SystemLauncher().Start(missing));
}

TEST_F(LauncherTest, StartReturnsBeforeTheProgramEnds) {
  EXPECT_TRUE(SystemLauncher().Start(script_.string()));
  // Start returned while the script still waits for "go", so its mark cannot be there yet.
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "ran"));
  AllowToFinish();
  const auto mark = dir_.path() / "ran";
  for (int i = 0; i < 1000 && !std::filesystem::exists(mark); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(std::filesystem::exists(mark));
}

}  // namespace
}  // namespace tandor
