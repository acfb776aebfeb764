#include "package/program_launch.h"

#include <gtest/gtest.h>

#include "package_test_support.h"
#include "platform/testing/recording_launcher.h"

namespace tandor::testing {
namespace {

const std::string kWorkFolder = "C:\\T\\TandorUpdate\\";

TEST(ProgramLaunch, InstallersRunSilentlyAndWaitScsiStartsAfterTwoSeconds) {
  VirtualClock clock;
  RecordingLauncher launcher(clock, true);

  RunSetup(launcher, kWorkFolder);
  RunSetupOld(launcher, kWorkFolder);
  RunScsi(launcher, clock, kWorkFolder);

  const auto calls = launcher.calls();
  ASSERT_EQ(calls.size(), 3u);
  // The folder already ends with "\", so the path holds a doubled separator.
  EXPECT_TRUE(calls[0].waited);
  EXPECT_EQ(calls[0].program, "C:\\T\\TandorUpdate\\\\setup.exe");
  EXPECT_EQ(calls[0].parameters, "/Verysilent");
  EXPECT_TRUE(calls[1].waited);
  EXPECT_EQ(calls[1].program, "C:\\T\\TandorUpdate\\\\setupOLD.exe");
  EXPECT_EQ(calls[1].parameters, "/Verysilent");
  EXPECT_FALSE(calls[2].waited);
  EXPECT_EQ(calls[2].program, "C:\\T\\TandorUpdate\\\\scsi.exe");
  EXPECT_EQ(calls[2].parameters, "");
  EXPECT_EQ(calls[2].at_ms, 2000u);
}

TEST(ProgramLaunch, WithoutWindowsProgramsNothingStartsAndEachCallTracesOneLine) {
  VirtualClock clock;
  RecordingLauncher launcher(clock, false);
  TraceCapture trace;

  RunSetup(launcher, kWorkFolder);
  RunSetupOld(launcher, kWorkFolder);
  RunScsi(launcher, clock, kWorkFolder);

  EXPECT_TRUE(launcher.calls().empty());
  // The watcher's cycle keeps its length.
  EXPECT_EQ(clock.NowMs(), 2000u);
  const std::string not_started = " not started: Windows programs do not run on this system\n";
  EXPECT_EQ(trace.Stop(), "C:\\T\\TandorUpdate\\\\setup.exe" + not_started +
                              "C:\\T\\TandorUpdate\\\\setupOLD.exe" + not_started +
                              "C:\\T\\TandorUpdate\\\\scsi.exe" + not_started);
}

}  // namespace
}  // namespace tandor::testing
