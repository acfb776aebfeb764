// tandor-update's command line as other tools see it: help, version, usage errors and their exit
// status, the arguments as the parser gets them, and the README's copy of the help text.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "child_process.h"
#include "cli/command_options.h"
#include "platform/sha256.h"
#include "tmp_dir.h"

namespace tandor::testing {
namespace {

// Bounds each run at 20 s; a run that does not end by then gets status -2.
constexpr uint32_t kExitWaitMs = 20000;

struct ToolRun {
  int status;
  std::string out;
  std::string err;
};

// Runs the real binary with no added environment, giving each run its own TmpDir so runs share no
// files.
ToolRun RunTool(const std::vector<std::string>& arguments) {
  TmpDir output;
  ChildProcess tool(TANDOR_UPDATE_BINARY, arguments, {}, output.path(), "tool");
  const std::optional<int> status = tool.Wait(kExitWaitMs);
  // -2 cannot be confused with a real exit status, which is never negative.
  return {status.value_or(-2), tool.Output(), tool.Errors()};
}

// Help goes to stdout with status 0, unlike usage errors. Each command and option only has to
// appear somewhere in it.
TEST(CliUsageTest, HelpListsTheCommandsAndExitsZero) {
  const ToolRun run = RunTool({"--help"});
  EXPECT_EQ(run.status, 0);
  for (const char* word : {"update", "detect", "backup", "restore", "--wait", "--work-dir",
                           "--lang", "--json", "--log", "--verbose", "--yes"}) {
    EXPECT_NE(run.out.find(word), std::string::npos) << word;
  }
}

TEST(CliUsageTest, VersionPrintsTheProgramAndItsVersion) {
  const ToolRun run = RunTool({"--version"});
  EXPECT_EQ(run.status, 0);
  // rfind with position 0 tests that stdout starts with "tandor-update ".
  EXPECT_EQ(run.out.rfind("tandor-update ", 0), 0u) << run.out;
  // The package the program carries: the firmware version it installs and the digest of the
  // manifest the build recorded.
  std::ifstream manifest(TANDOR_PACKAGE_MANIFEST, std::ios::binary);
  // The manifest is read whole in binary mode, so the digest covers its exact bytes.
  const std::string recorded{std::istreambuf_iterator<char>(manifest),
                             std::istreambuf_iterator<char>()};
  // An empty read means the manifest is missing or empty; the test stops rather than compare the
  // digest of nothing.
  ASSERT_FALSE(recorded.empty());
  const std::string digest =
      Sha256Hex(std::span(reinterpret_cast<const uint8_t*>(recorded.data()), recorded.size()));
  // The macro joins the literal at compile time. The surrounding newlines make the version fill
  // the whole line, so a longer version with the same prefix would not match.
  EXPECT_NE(run.out.find("\npackage firmware: " TANDOR_PACKAGE_FIRMWARE_VERSION "\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("\npackage manifest SHA-256: " + digest), std::string::npos) << run.out;
}

// The cases are an unknown option, an unknown command, an unsupported language, `backup` with
// nothing after it, a negative and a non-numeric wait, and `restore` with two arguments. Each must
// exit 64 and print the program's name and its usage on stderr.
TEST(CliUsageTest, UsageErrorsExitSixtyFourWithTheUsage) {
  const std::vector<std::vector<std::string>> cases = {
      {"--no-such-option"}, {"flash"},          {"--lang", "de"},      {"backup"},
      {"--wait", "-1"},     {"--wait", "soon"}, {"restore", "a", "b"},
  };
  for (const auto& arguments : cases) {
    const ToolRun run = RunTool(arguments);
    // The first argument labels the failing case.
    EXPECT_EQ(run.status, 64) << arguments.front();
    EXPECT_NE(run.err.find("tandor-update"), std::string::npos) << arguments.front();
    EXPECT_NE(run.err.find("Usage:"), std::string::npos) << arguments.front();
  }
}

// Beyond the reversal, input with no arguments, or with only the program's name, must give an
// empty list rather than fail.
TEST(CliUsageTest, TheParserGetsTheArgumentsReversedWithoutTheProgramName) {
  EXPECT_EQ(cli::ParserArguments({"tandor-update", "backup", "DIR"}),
            (std::vector<std::string>{"DIR", "backup"}));
  EXPECT_EQ(cli::ParserArguments({"tandor-update"}), std::vector<std::string>{});
  // Started with no arguments at all (argc 0), not even the program's name.
  EXPECT_EQ(cli::ParserArguments({}), std::vector<std::string>{});
}

// The README block runs from the marker line to the next ``` fence and must equal the `--help`
// output byte for byte.
TEST(CliUsageTest, TheReadmeShowsTheHelpAsTheProgramPrintsIt) {
  std::ifstream readme(TANDOR_README);
  const std::string text((std::istreambuf_iterator<char>(readme)),
                         std::istreambuf_iterator<char>());
  const std::string marker = "$ tandor-update --help\n";
  const size_t start = text.find(marker);
  ASSERT_NE(start, std::string::npos) << "README.md has no \"" << marker << "\" block";
  // The fence is searched from the marker on, so a fence earlier in the README does not count.
  const size_t end = text.find("```", start);
  ASSERT_NE(end, std::string::npos);
  // The documented text starts after the marker's newline and ends right before the fence, so it
  // keeps the help's final newline.
  const std::string documented = text.substr(start + marker.size(), end - start - marker.size());
  EXPECT_EQ(documented, RunTool({"--help"}).out)
      << "the README's usage differs from `tandor-update --help`: copy the program's output";
}

}  // namespace
}  // namespace tandor::testing
