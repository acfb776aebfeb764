// tandor-update as a user meets it, run as a real program: each command's help, plain messages for
// bad values and mistyped commands, refused environment variables, errors on stderr with stdout
// left empty, and folders and files named on the command line that cannot be used.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "child_process.h"
#include "tmp_dir.h"

namespace tandor::testing {
namespace {

// Upper bound on each run of the tool; when Wait gives no status within it, Tool reports -2 as the
// status.
constexpr uint32_t kExitWaitMs = 60000;

// One finished run: the exit status (-2 when Wait gave none) and the whole of stdout and stderr,
// which the tests search as plain strings.
struct ToolResult {
  int status;
  std::string out;
  std::string err;
};

// Each test gets its own TmpDir, and runs_ numbers the runs within a test so that each
// ChildProcess gets its own name.
class CliHelpTest : public ::testing::Test {
 protected:
  // The program with its lock, work folder and backups in the test's folder, no port registry.
  ToolResult Tool(const std::vector<std::string>& arguments,
                  std::vector<std::string> environment = {}) {
    // The test's own variables come first and these are appended after them. The lock, temporary
    // and state folders all point into dir_, so no run touches the user's own state. An empty
    // XDG_RUNTIME_DIR, LANG=C and empty LC_ALL and LC_MESSAGES keep the host's locale out, so runs
    // without --lang give the English texts the cases expect.
    environment.insert(environment.end(),
                       {"TMPDIR=" + dir_.path().string(), "TANDOR_LOCK_DIR=" + dir_.path().string(),
                        "XDG_STATE_HOME=" + (dir_.path() / "state").string(),
                        "XDG_RUNTIME_DIR=", "LANG=C", "LC_ALL=", "LC_MESSAGES="});
    // The tool runs with dir_ as its working folder under the name "tool-0", "tool-1" and so on.
    ChildProcess tool(TANDOR_UPDATE_BINARY, arguments, environment, dir_.path(),
                      "tool-" + std::to_string(runs_++));
    const std::optional<int> status = tool.Wait(kExitWaitMs);
    return {status.value_or(-2), tool.Output(), tool.Errors()};
  }

  std::filesystem::path Path(const std::string& name) const { return dir_.path() / name; }

  TmpDir dir_;
  int runs_ = 0;
};

// Only words are checked, not layout: each must appear somewhere in stdout.
TEST_F(CliHelpTest, EachCommandsHelpListsItsOptionsTheEnvironmentTheExitStatusesAndAnExample) {
  struct Case {
    const char* command;
    std::vector<const char*> listed;
    std::vector<const char*> not_listed;
  };
  // Each command's own words, and words that must stay out of its help. For example, detect offers
  // neither --yes nor the version verdict, and update does not list 78, which only doctor's help
  // carries.
  const Case cases[] = {
      {"update",
       {"--yes", "--wait SECONDS", "(default: 180)", "--work-dir", "--json", "--lang", "--log",
        "--from-backup", "1 version not accepted", "2 no IMEI", "3 device not seen",
        "tandor-update update --yes"},
       {"78"}},
      {"detect",
       {"--wait SECONDS", "(default: 0, one look)", "--work-dir", "--json", "3 device not seen",
        "tandor-update detect"},
       {"--yes", "version not accepted"}},
      {"backup", {"DIR", "--wait", "--work-dir", "--json", "tandor-update backup"}, {"--yes"}},
      {"restore", {"DIR", "--check", "--remove", "--wait", "tandor-update restore"}, {"--yes"}},
      {"backups", {"--work-dir", "--json", "tandor-update backups"}, {"--wait", "--yes"}},
      {"doctor", {"--work-dir", "--json", "78 doctor found a set-up problem"}, {"--wait", "--yes"}},
  };
  // Every --help must exit 0 with nothing on stderr.
  for (const Case& c : cases) {
    const ToolResult run = Tool({c.command, "--help"});
    EXPECT_EQ(run.status, 0) << c.command;
    EXPECT_TRUE(run.err.empty()) << run.err;
    std::vector<const char*> listed = c.listed;
    // Words shared by every command's help are appended to its own list: both environment
    // variables, statuses 0 and 64, and an example.
    listed.insert(listed.end(), {"Environment:", "TANDOR_PORT_REGISTRY", "TANDOR_TIME_SCALE",
                                 "Exit status: 0 success", "64 usage error", "Example:"});
    for (const char* word : listed)
      EXPECT_NE(run.out.find(word), std::string::npos) << c.command << " lacks " << word;
    for (const char* word : c.not_listed)
      EXPECT_EQ(run.out.find(word), std::string::npos) << c.command << " lists " << word;
  }
}

// Every case must exit 64, with a message that starts with the program's name on stderr and
// nothing on stdout.
TEST_F(CliHelpTest, UsageMistakesGetAPlainMessageOnStderrInTheLanguageAsked) {
  struct Case {
    std::vector<std::string> arguments;
    const char* message;
    const char* not_said;
  };
  // Each not_said word keeps a wrong kind of message out. For example, 99999999999 must get the
  // same whole-seconds message as "abc" and not one that speaks of a range. "flash" is near no
  // command, so it gets the list of commands instead of a "Did you mean".
  const Case cases[] = {
      {{"--wait", "abc"}, "--wait takes whole seconds, 0 or more, not \"abc\".", "range"},
      {{"detect", "--wait", "1.5"},
       "--wait takes whole seconds, 0 or more, not \"1.5\".",
       "--wait:"},
      {{"--wait", "99999999999"}, "--wait takes whole seconds", "range"},
      {{"--lang", "ru", "--wait", "abc"}, "--wait принимает целое число секунд", "range"},
      {{"updte"}, "There is no command \"updte\". Did you mean \"update\"?", "not expected"},
      {{"--wait", "5", "detcet", "--json"}, "Did you mean \"detect\"?", "not expected"},
      {{"--lang", "ru", "bakup"},
       "Команды \"bakup\" нет. Возможно, имелась в виду команда \"backup\"?",
       "not expected"},
      {{"flash"},
       "The commands are: update, detect, backup, restore, backups, station, doctor.",
       "Did you"},
  };
  for (const Case& c : cases) {
    const ToolResult run = Tool(c.arguments);
    // The last argument labels the case in a failure.
    EXPECT_EQ(run.status, 64) << c.arguments.back();
    // rfind with position 0 matches only at the start, so this is a prefix test.
    EXPECT_EQ(run.err.rfind("tandor-update: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(c.not_said), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
  }
}

TEST_F(CliHelpTest, BadEnvironmentValuesAreRefusedNamingTheVariable) {
  // A plain file where a folder is wanted, for the registry case below.
  std::ofstream(Path("file")) << "x";
  struct Case {
    std::string variable;
    const char* named;
  };
  const Case cases[] = {
      {"TANDOR_PORT_REGISTRY=" + Path("file").string(), "TANDOR_PORT_REGISTRY"},
      {"TANDOR_PORT_REGISTRY=" + Path("missing").string(), "TANDOR_PORT_REGISTRY"},
      {"TANDOR_TIME_SCALE=abc", "TANDOR_TIME_SCALE"},
      {"TANDOR_TIME_SCALE=0", "TANDOR_TIME_SCALE"},
      {"TANDOR_TIME_SCALE=-1", "TANDOR_TIME_SCALE"},
      {"TANDOR_TIME_SCALE=1e12", "TANDOR_TIME_SCALE"},
  };
  for (const Case& c : cases) {
    // The same refusal is expected from every command, whatever else it is given.
    for (const char* command : {"detect", "update", "backups", "doctor"}) {
      const ToolResult run = Tool({command, "--yes", "--wait", "0"}, {c.variable});
      EXPECT_EQ(run.status, 64) << c.variable << " " << command << "\n" << run.out << run.err;
      // The variable must be named on stderr.
      EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
      EXPECT_TRUE(run.out.empty()) << run.out;
    }
  }
  // The Russian refusal also quotes the value it refused.
  const ToolResult russian = Tool({"detect", "--lang", "ru"}, {"TANDOR_TIME_SCALE=abc"});
  EXPECT_NE(russian.err.find("Недопустимое значение TANDOR_TIME_SCALE: \"abc\""), std::string::npos)
      << russian.err;
}

TEST_F(CliHelpTest, FoldersAndFilesThatCannotBeUsedAreExplained) {
  const std::string work = Path("work").string();
  std::ofstream(Path("file")) << "x";
  // A backup folder named on the command line that is really a file.
  const ToolResult into_file =
      Tool({"backup", Path("file").string(), "--work-dir", work, "--lang", "en"});
  EXPECT_EQ(into_file.status, 4);
  // The message names the folder with a trailing "/" and gives the reason.
  EXPECT_NE(into_file.err.find("Cannot save the backup into " + Path("file").string() +
                               "/: it is a file, not a folder."),
            std::string::npos)
      << into_file.err;
  // The fault is the backup folder's, so the work folder must not be blamed.
  EXPECT_EQ(into_file.err.find("work folder"), std::string::npos) << into_file.err;
  EXPECT_TRUE(into_file.out.empty()) << into_file.out;

  // A log file whose folder does not exist, reported in Russian.
  const ToolResult log = Tool({"detect", "--log", Path("no/such/folder/log.txt").string(),
                               "--work-dir", work, "--lang", "ru"});
  EXPECT_EQ(log.status, 4);
  EXPECT_NE(log.err.find("Не удаётся записать файл журнала"), std::string::npos) << log.err;
  EXPECT_NE(log.err.find("папки для него не существует"), std::string::npos) << log.err;

  // A work folder in a place that does not exist yet is made with its parents.
  const ToolResult nested = Tool({"backups", "--work-dir", Path("a/b/work").string()});
  EXPECT_EQ(nested.status, 0) << nested.out << nested.err;
  EXPECT_TRUE(std::filesystem::is_directory(Path("a/b/work")));

  // Root writes regardless of permission bits, so the read-only case could not fail. The checks
  // above still count.
  if (geteuid() == 0) GTEST_SKIP() << "root may write into a read-only folder";
  std::filesystem::create_directory(Path("read-only"));
  ::chmod(Path("read-only").c_str(), 0500);
  const ToolResult read_only =
      Tool({"backup", Path("read-only").string(), "--work-dir", work, "--lang", "en"});
  ::chmod(Path("read-only").c_str(), 0700);
  EXPECT_EQ(read_only.status, 4);
  EXPECT_NE(read_only.err.find("you have no permission to write there"), std::string::npos)
      << read_only.err;
}

}  // namespace
}  // namespace tandor::testing
