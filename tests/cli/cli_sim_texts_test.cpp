// What an update against tandor-sim prints, in both languages: the command line's own words from
// the device's discovery to the verdict, none of the dialog's instructions, the result on stdout
// and nothing on stderr when all went well; the re-plug verdict on stderr when no device came.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/ui_strings.h"
#include "cli/cli_texts.h"
#include "sim_harness.h"

namespace tandor::testing {
namespace {

using CliSimTextsTest = SimHarness;

using cli::CliText;

// Each language gets a fresh simulator with its own dump and run name, so the English and Russian
// passes leave separate files in the fixture's folder.
TEST_F(CliSimTextsTest, UpdateSpeaksTheCommandLinesOwnWordsInBothLanguages) {
  const std::pair<const char*, uint8_t> languages[] = {{"en", kLanguageEnglish},
                                                       {"ru", kLanguageRussian}};
  for (const auto& [name, language] : languages) {
    const std::string dump = std::string("update-") + name + ".json";
    StartSim(TANDOR_SIM_SAMPLE_STATE, dump);
    const ToolRun run = Tool({"update", "--yes", "--lang", name}, std::string("update-") + name);
    // Status 0 is the exit status ExitStatusOfResult gives for RESULT_SUCCESS.
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    // Any stderr output fails the run, even a warning: a successful update keeps stderr empty.
    EXPECT_TRUE(run.err.empty()) << run.err;
    for (const CliText text : {CliText::kDeviceReady, CliText::kPortLabel, CliText::kVersionLabel,
                               CliText::kUpdating, CliText::kResultSuccess}) {
      // Each text only has to appear somewhere on stdout, in the chosen language; the failure
      // message shows the expected text and then the whole output.
      EXPECT_NE(run.out.find(cli::Text(text, language)), std::string::npos)
          << cli::Text(text, language) << "\n"
          << run.out;
    }
    // The verdict is the last line.
    const std::string verdict(cli::Text(CliText::kResultSuccess, language));
    // The last occurrence must start exactly one newline before the end. For example, an output
    // "x\nOK\n" (size 5) with verdict "OK" (size 2) needs rfind at 5 - 2 - 1 = 2.
    EXPECT_EQ(run.out.rfind(verdict), run.out.size() - verdict.size() - 1) << run.out;
    // The dialog's port and version labels are checked too: the command line must print its own
    // labels, not the dialog's.
    for (const int dialog_text :
         {ui_text::kReady, ui_text::kDownloading, ui_text::kSuccess, ui_text::kSearching,
          ui_text::kPortLabel, ui_text::kVersionLabel}) {
      EXPECT_EQ(run.out.find(PairText(dialog_text, language)), std::string::npos)
          << PairText(dialog_text, language);
    }
    // The simulator is stopped only after it publishes its "Diag Interface" port again, so the
    // dump is taken with the device back in that state.
    ASSERT_TRUE(WaitForPort("Diag Interface"));
    // StopSim also fails the test when the simulator exits with a nonzero status or its dump
    // cannot be loaded.
    StopSim(dump);
  }
}

TEST_F(CliSimTextsTest, TheJsonResultCarriesTheCommandLinesVerdict) {
  StartSim(TANDOR_SIM_SAMPLE_STATE, "update-json.json");
  const ToolRun run = Tool({"update", "--yes", "--json", "--lang", "en"}, "update-json");
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  nlohmann::json result;
  // Each stdout line is parsed as one JSON object. On the last line without a newline, `end` is
  // npos, so substr takes the rest and `start` jumps to the end. A trailing newline ends the loop
  // without parsing an empty line.
  for (size_t start = 0; start < run.out.size();) {
    const size_t end = run.out.find('\n', start);
    const nlohmann::json object = nlohmann::json::parse(run.out.substr(start, end - start));
    // A later "result" object replaces an earlier one, so the last one counts.
    if (object.at("type") == "result") result = object;
    start = end == std::string::npos ? run.out.size() : end + 1;
  }
  // A default nlohmann::json is null, so this fails when no line had type "result".
  ASSERT_TRUE(result.is_object()) << run.out;
  EXPECT_EQ(result.at("code"), 0);
  EXPECT_EQ(result.at("text"), cli::Text(CliText::kResultSuccess, kLanguageEnglish));
  ASSERT_TRUE(WaitForPort("Diag Interface"));
  StopSim("update-json.json");
}

// No simulator is started, so the tool sees only the empty registry folder StartToolIn creates,
// and `--wait 1` keeps its search short.
TEST_F(CliSimTextsTest, WithoutADeviceTheReplugVerdictGoesToStderr) {
  for (const auto& [name, language] : {std::pair<const char*, uint8_t>{"en", kLanguageEnglish},
                                       std::pair<const char*, uint8_t>{"ru", kLanguageRussian}}) {
    const ToolRun run =
        Tool({"update", "--yes", "--wait", "1", "--lang", name}, std::string("absent-") + name);
    // Status 3 is the exit status of RESULT_REPLUG.
    EXPECT_EQ(run.status, 3) << run.out << run.err;
    EXPECT_NE(run.err.find(cli::Text(CliText::kResultReplug, language)), std::string::npos)
        << run.err;
    EXPECT_EQ(run.out.find(cli::Text(CliText::kResultReplug, language)), std::string::npos)
        << run.out;
    // Neither stream may carry the dialog's own re-plug text.
    EXPECT_EQ((run.out + run.err).find(PairText(ui_text::kReplug, language)), std::string::npos);
  }
}

}  // namespace
}  // namespace tandor::testing
