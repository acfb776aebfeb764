/*
 * Drives RunSetup, RunSetupOld and RunScsi against a recording launcher on a virtual clock, so no
 * program runs and no real time passes. Both installers are started with "/Verysilent" and
 * awaited. scsi.exe is started without waiting, after a 2000 ms pause. Each call takes a stop
 * callback that can end a wait or the pause early, and once it is true the later calls start
 * nothing.
 */
#include "package/program_launch.h"

#include <gtest/gtest.h>

#include <optional>

#include "package_test_support.h"
#include "platform/testing/recording_launcher.h"

namespace tandor::testing {
namespace {

const std::string kWorkFolder = "C:\\T\\TandorUpdate\\";
const StopLaunching kNeverStop = [] { return false; };

TEST(ProgramLaunch, InstallersRunSilentlyAndWaitScsiStartsAfterTwoSeconds) {
  VirtualClock clock;
  // With true the launcher records each start; with false, as in the next test, nothing starts.
  RecordingLauncher launcher(clock, true);

  RunSetup(launcher, clock, kWorkFolder, kNeverStop);
  RunSetupOld(launcher, clock, kWorkFolder, kNeverStop);
  RunScsi(launcher, clock, kWorkFolder, kNeverStop);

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
  // No run time is set, so both installers return at once and scsi.exe starts at 0 + 2000 ms.
  EXPECT_EQ(calls[2].at_ms, 2000u);
}

TEST(ProgramLaunch, WithoutWindowsProgramsNothingStartsAndEachCallTracesOneLine) {
  VirtualClock clock;
  RecordingLauncher launcher(clock, false);
  TraceCapture trace;

  RunSetup(launcher, clock, kWorkFolder, kNeverStop);
  RunSetupOld(launcher, clock, kWorkFolder, kNeverStop);
  RunScsi(launcher, clock, kWorkFolder, kNeverStop);

  EXPECT_TRUE(launcher.calls().empty());
  // The watcher's cycle keeps its length.
  EXPECT_EQ(clock.NowMs(), 2000u);
  const std::string not_started = " not started: Windows programs do not run on this system\n";
  // Each refused call traces one line: the full program path followed by the reason.
  EXPECT_EQ(trace.Stop(), "C:\\T\\TandorUpdate\\\\setup.exe" + not_started +
                              "C:\\T\\TandorUpdate\\\\setupOLD.exe" + not_started +
                              "C:\\T\\TandorUpdate\\\\scsi.exe" + not_started);
}

TEST(ProgramLaunch, InstallerIsAwaitedUntilItEndsOrTheCallerStops) {
  // An installer that runs a minute; the caller stops waiting after 3 s, or never.
  struct Case {
    std::optional<uint64_t> stop_at_ms;
    uint64_t returns_at_ms;
  };
  const Case cases[] = {
      {.stop_at_ms = std::nullopt, .returns_at_ms = 60000},
      {.stop_at_ms = 3000, .returns_at_ms = 3000},
  };
  for (const Case c : cases) {
    SCOPED_TRACE(c.returns_at_ms);
    VirtualClock clock;
    RecordingLauncher launcher(clock, true);
    launcher.SetRunTime(60000);
    const StopLaunching stop = [&] { return c.stop_at_ms && clock.NowMs() >= *c.stop_at_ms; };
    RunSetup(launcher, clock, kWorkFolder, stop);
    EXPECT_EQ(clock.NowMs(), c.returns_at_ms);
    // Once stopped, nothing more starts, and the mode-switch pause is cut short.
    RunSetupOld(launcher, clock, kWorkFolder, stop);
    RunScsi(launcher, clock, kWorkFolder, stop);
    const size_t started = c.stop_at_ms ? 1 : 3;
    EXPECT_EQ(launcher.calls().size(), started);
    // Without a stop, 60000 for setup.exe, 60000 for setupOLD.exe and the 2000 ms pause make
    // 122000; with a stop at 3000 the clock never moves past it.
    EXPECT_EQ(clock.NowMs(), c.stop_at_ms ? 3000u : 60000u + 60000u + 2000u);
  }
}

TEST(ProgramLaunch, ModeSwitchPauseEndsWithinAPollOfAStopAndStartsNothing) {
  VirtualClock clock;
  RecordingLauncher launcher(clock, true);
  RunScsi(launcher, clock, kWorkFolder, [&] { return clock.NowMs() >= 1050; });
  EXPECT_TRUE(launcher.calls().empty());
  // The stop first becomes true at 1050, and the pause notices it at its check at 1100, returning
  // there without starting scsi.exe.
  EXPECT_EQ(clock.NowMs(), 1100u);
}

}  // namespace
}  // namespace tandor::testing
