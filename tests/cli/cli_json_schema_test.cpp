// The --json events: every object of a whole upgrade against tandor-sim checked against the
// schema in doc/events.schema.json (by the jsonschema package, through check_events.py), one
// object per change, and the result object last; and the events built from single reports.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "cli/json_events.h"
#include "sim_harness.h"

namespace tandor::testing {
namespace {

using nlohmann::json;

std::vector<json> Events(const std::string& out) {
  std::vector<json> events;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);)
    events.push_back(json::parse(line));
  return events;
}

class CliJsonSchemaTest : public SimHarness {
 protected:
  // Runs the checker on `out`; its status, with its output in `report`.
  int CheckAgainstSchema(const std::string& out, const std::string& name, std::string& report) {
    const std::filesystem::path events = Path(name + ".jsonl");
    std::ofstream(events) << out;
    ChildProcess checker(TANDOR_PYTHON3, {TANDOR_EVENT_CHECKER, TANDOR_EVENT_SCHEMA, events}, {},
                         dir_.path(), name + "-check");
    const std::optional<int> status = checker.Wait(kToolWaitMs);
    report = checker.Output() + checker.Errors();
    return status.value_or(-2);
  }
};

TEST_F(CliJsonSchemaTest, EveryEventOfAnUpgradeIsValidAndEachSaysAChange) {
  StartSim(TANDOR_SIM_SAMPLE_STATE, "update.json");
  const ToolRun run = Tool({"update", "--yes", "--json", "--lang", "en"}, "update-json");
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  std::string report;
  EXPECT_EQ(CheckAgainstSchema(run.out, "update", report), 0) << report;

  const std::vector<json> events = Events(run.out);
  ASSERT_FALSE(events.empty());
  std::optional<int> last_percent;
  std::set<std::string> phases;
  std::set<std::string> types;
  int images_written = 0;
  for (const json& event : events) {
    const std::string type = event.at("type");
    types.insert(type);
    if (type == "progress") {
      EXPECT_NE(event.at("percent"), last_percent.value_or(-1)) << event;
      last_percent = event.at("percent").get<int>();
    } else if (type == "phase") {
      EXPECT_TRUE(phases.insert(event.at("phase")).second) << "a step twice: " << event;
    } else if (type == "image" && event.at("state") == "written") {
      ++images_written;
    }
  }
  EXPECT_EQ(phases, (std::set<std::string>{"start", "backup", "download_mode", "programmer_load",
                                           "programmer_start", "security_mode", "partition_table",
                                           "images", "reset", "restore"}));
  EXPECT_TRUE(types.contains("data") && types.contains("device") && types.contains("log"));
  // The watcher's looks at an unchanged device give one device event, not one per look.
  EXPECT_LE(std::count_if(events.begin(), events.end(),
                          [](const json& e) { return e.at("type") == "device"; }),
            4);

  const json& result = events.back();
  ASSERT_EQ(result.at("type"), "result") << result;
  EXPECT_EQ(result.at("code"), 0);
  EXPECT_EQ(result.at("exit_status"), 0);
  EXPECT_EQ(result.at("port"), "COM7");
  const json& summary = result.at("summary");
  EXPECT_EQ(summary.at("images_written"), images_written);
  EXPECT_EQ(summary.at("images_listed"), images_written);
  EXPECT_EQ(summary.at("old_version"), SampleState().versions[0]);
  EXPECT_EQ(summary.at("new_version"), SampleState().versions_after_flash[0]);
  EXPECT_GT(summary.at("backup").at("nv_items"), 0);
  EXPECT_EQ(summary.at("restored").at("nv_items"), summary.at("backup").at("nv_items"));
  EXPECT_EQ(summary.at("restored").at("efs_files"), summary.at("backup").at("efs_files"));
}

TEST_F(CliJsonSchemaTest, AFailedUpgradeEndsWithItsCodeReasonAndNextStep) {
  std::vector<std::string> options = kJudged;
  options.insert(options.end(), {"--fault", "disconnect=image:DSP2:200000"});
  StartSim(TANDOR_SIM_SAMPLE_STATE, "failed.json", options);
  const ToolRun run = Tool({"update", "--yes", "--json", "--lang", "en"}, "failed-json");
  EXPECT_EQ(run.status, 4) << run.out << run.err;
  std::string report;
  EXPECT_EQ(CheckAgainstSchema(run.out, "failed", report), 0) << report;
  const json result = Events(run.out).back();
  ASSERT_EQ(result.at("type"), "result") << result;
  EXPECT_EQ(result.at("code"), 4);
  EXPECT_EQ(result.at("exit_status"), 4);
  EXPECT_FALSE(result.at("text").get<std::string>().empty());
  ASSERT_TRUE(result.contains("next_steps")) << result;
  EXPECT_NE(result.at("next_steps")[0].get<std::string>().find("tandor-update update"),
            std::string::npos);
  EXPECT_LT(result.at("summary").at("images_written"), result.at("summary").at("images_listed"));
}

TEST_F(CliJsonSchemaTest, TheCheckerRejectsAnEventOutsideTheSchema) {
  // An object with no port, one with an empty text and one with a field the schema lacks.
  const std::string out =
      R"({"schema":1,"type":"progress","time":"2026-01-01T00:00:00Z","elapsed_ms":0,"channel":0,"percent":5,"phase":"none"})"
      "\n"
      R"({"schema":1,"type":"log","time":"2026-01-01T00:00:00Z","elapsed_ms":0,"channel":0,"port":null,"level":"hint","text":""})"
      "\n"
      R"({"schema":1,"type":"phase","time":"2026-01-01T00:00:00Z","elapsed_ms":0,"channel":0,"port":"COM7","phase":"reset","text":"x","extra":1})"
      "\n";
  std::string report;
  EXPECT_EQ(CheckAgainstSchema(out, "bad", report), 1) << report;
  EXPECT_NE(report.find("3 events, 3 invalid"), std::string::npos) << report;
}

// Events from single reports: what the watcher and the service send many times gives one object
// per change.
struct ReportEventsTest : ::testing::Test {
  std::vector<json> Send(const ReportRecord& report) {
    cli::EventPlace place;
    place.port = 7;
    return events.FromReport(report, place);
  }
  std::vector<json> Send(ReportKind kind, int32_t value, std::string text = {},
                         std::string key = {}) {
    ReportRecord report;
    report.kind = kind;
    report.value = value;
    report.text = std::move(text);
    report.key = std::move(key);
    return Send(report);
  }
  cli::JsonEvents events{1};
};

TEST_F(ReportEventsTest, RepeatedReportsGiveOneEventPerChange) {
  // Progress: the same percent again and a value out of range say nothing.
  EXPECT_EQ(Send(ReportKind::kProgress, 5).size(), 1u);
  EXPECT_TRUE(Send(ReportKind::kProgress, 5).empty());
  EXPECT_TRUE(Send(ReportKind::kProgress, 101).empty());
  EXPECT_EQ(Send(ReportKind::kProgress, 6).size(), 1u);
  // The watcher's looks: nothing while no device is seen, one event when it comes and one when
  // it goes.
  for (int look = 0; look < 3; ++look) {
    EXPECT_TRUE(Send(ReportKind::kVersion, 0).empty());
    EXPECT_TRUE(Send(ReportKind::kPort, 0).empty());
  }
  Send(ReportKind::kVersion, 0, "V1.0");
  const std::vector<json> seen = Send(ReportKind::kPort, 0, "COM9");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].at("port"), "COM9");
  EXPECT_EQ(seen[0].at("version"), "V1.0");
  Send(ReportKind::kVersion, 0, "V1.0");
  EXPECT_TRUE(Send(ReportKind::kPort, 0, "COM9").empty());
  Send(ReportKind::kVersion, 0);
  const std::vector<json> gone = Send(ReportKind::kPort, 0);
  ASSERT_EQ(gone.size(), 1u);
  EXPECT_EQ(gone[0].at("present"), false);
  EXPECT_TRUE(gone[0].at("port").is_null());
  // A step's hint with no text in the message table still names the step, once.
  const std::vector<json> step = Send(ReportKind::kHint, 0, "", "ID_HINT_RESETSDP");
  ASSERT_EQ(step.size(), 1u);
  EXPECT_EQ(step[0].at("phase"), "reset");
  EXPECT_FALSE(step[0].at("text").get<std::string>().empty());
  EXPECT_TRUE(Send(ReportKind::kHint, 0, "", "ID_HINT_RESETSDP").empty());
  // A hint of nothing says nothing.
  EXPECT_TRUE(Send(ReportKind::kHint, 0).empty());
}

TEST_F(ReportEventsTest, TheServiceTextsInChineseComeInTheUsersLanguage) {
  const std::vector<json> log = Send(ReportKind::kLog, 0, "还原WIFI地址失败！");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].at("text"), "Restoring the Wi-Fi address failed");
  EXPECT_EQ(log[0].at("original"), "还原WIFI地址失败！");
  const std::vector<json> error = Send(ReportKind::kLog, 0, "", "ID_ERROR_RESETSDP");
  ASSERT_EQ(error.size(), 1u);
  EXPECT_EQ(error[0].at("level"), "error");
  EXPECT_EQ(error[0].at("text"), "ID_ERROR_RESETSDP");
}

}  // namespace
}  // namespace tandor::testing
