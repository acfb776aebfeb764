// `tandor-update doctor` as the user runs it: one line per check, the fix under each problem, the
// summary, and exit status 78 when there is something to fix; the same as JSON objects.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "child_process.h"
#include "tmp_dir.h"

namespace tandor::testing {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kExitWaitMs = 20000;
constexpr int kExitSetupProblems = 78;

class CliDoctorTest : public ::testing::Test {
 protected:
  CliDoctorTest() {
    // A simulated device whose port this user may use: /dev/ptmx stands for its node, since the
    // port list passes over entries that lead to no serial device.
    fs::create_directory(dir_.path() / "registry");
    fs::create_symlink("/dev/ptmx", dir_.path() / "pts7");
    fs::create_symlink(dir_.path() / "pts7",
                       dir_.path() / "registry" / "TELNOVA Mobile Diag Interface (COM7)");
  }

  int Run(const fs::path& work_folder, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> arguments = {"doctor", "--lang", "en", "--work-dir",
                                          work_folder.string()};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    ChildProcess tool(TANDOR_UPDATE_BINARY, arguments,
                      {"TANDOR_PORT_REGISTRY=" + (dir_.path() / "registry").string()}, dir_.path(),
                      "doctor");
    const int status = tool.Wait(kExitWaitMs).value_or(-2);
    out_ = tool.Output();
    return status;
  }

  TmpDir dir_;
  std::string out_;
};

TEST_F(CliDoctorTest, PrintsEveryCheckAndTheFixOfEachProblem) {
  // A work folder that cannot be made: a problem on every machine.
  const std::string work = (dir_.path() / "gone" / "work").string();
  EXPECT_EQ(Run(work), kExitSetupProblems) << out_;

  EXPECT_NE(out_.find("[ok] Device port: COM7 (" + (dir_.path() / "pts7").string() +
                      "): you may read and write it.\n"),
            std::string::npos)
      << out_;
  EXPECT_NE(out_.find("[PROBLEM] Work folder: " + work +
                      " cannot be made: the folder it goes in is missing or closed to you.\n"
                      "    Create the folder above it"),
            std::string::npos)
      << out_;
  for (const char* label : {"] ModemManager: ", "] Device rule (udev): ", "] Backups folder: ",
                            "] Free space: ", "\nProblems found: "}) {
    EXPECT_NE(out_.find(label), std::string::npos) << label << "\n" << out_;
  }
  // Every problem line is followed by its fix, indented.
  std::istringstream lines(out_);
  std::string line;
  std::string previous;
  int problems = 0;
  while (std::getline(lines, line)) {
    if (previous.starts_with("[PROBLEM]")) {
      ++problems;
      EXPECT_TRUE(line.starts_with("    ")) << previous << "\n" << line;
    }
    previous = line;
  }
  EXPECT_GT(problems, 0);
  EXPECT_NE(out_.find("Problems found: " + std::to_string(problems) + "."), std::string::npos)
      << out_;
}

TEST_F(CliDoctorTest, JsonGivesOneObjectPerCheckAndTheCount) {
  // The work folder is a file: a problem on every machine.
  std::ofstream(dir_.path() / "work") << "x";
  EXPECT_EQ(Run(dir_.path() / "work", {"--json"}), kExitSetupProblems) << out_;

  std::istringstream lines(out_);
  std::string line;
  std::vector<nlohmann::json> objects;
  while (std::getline(lines, line))
    objects.push_back(nlohmann::json::parse(line));
  ASSERT_GE(objects.size(), 7u);
  int problems = 0;
  bool work_folder_seen = false;
  for (size_t i = 0; i + 1 < objects.size(); ++i) {
    EXPECT_EQ(objects[i]["kind"], "check");
    if (objects[i]["status"] == "problem") {
      ++problems;
      EXPECT_TRUE(objects[i].contains("fix")) << objects[i].dump();
    }
    if (objects[i]["item"] == "work-folder") {
      work_folder_seen = true;
      EXPECT_EQ(objects[i]["status"], "problem");
      EXPECT_NE(objects[i]["text"].get<std::string>().find("is not a folder"), std::string::npos);
    }
  }
  EXPECT_TRUE(work_folder_seen);
  EXPECT_EQ(objects.back()["kind"], "doctor");
  EXPECT_EQ(objects.back()["problems"], problems);
}

}  // namespace
}  // namespace tandor::testing
