// The command line's own messages: none of the dialog's instructions, the dialog's status line in
// the command line's words, the verdict of each result, a suggestion for a mistyped command, the
// environment variables it refuses, and why a folder or file named cannot be used.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/ui_strings.h"
#include "cli/cli_texts.h"
#include "cli/command_help.h"
#include "cli/command_options.h"
#include "cli/environment_check.h"
#include "cli/exit_codes.h"
#include "cli/path_problems.h"
#include "cli/status_texts.h"
#include "service/report.h"
#include "tmp_dir.h"

namespace tandor::cli {
namespace {

// Both languages that each check runs in.
constexpr uint8_t kLanguages[] = {kLanguageEnglish, kLanguageRussian};

TEST(CliMessagesTest, NoTextSpeaksOfTheDialogsButtonsOrOfDrivers) {
  // The dialog's words that mean nothing on a command line, and the typos of its table.
  const char* const dialog_words[] = {"click",           "button",     "driver",       "install",
                                      "recognized",      "кнопк",      "Загрузка",     "драйвер",
                                      "установите",      "Пожалуйст,", "пререподключ", "Коннект",
                                      "has been running"};
  // This assumes the CliText ids run without gaps from 0 to kTimeScaleRefused, the last one
  // checked. A text added after it is not checked.
  for (int id = 0; id <= static_cast<int>(CliText::kTimeScaleRefused); ++id) {
    for (const uint8_t language : kLanguages) {
      const std::string_view text = Text(static_cast<CliText>(id), language);
      // Substring match, so a word stem such as "кнопк" catches all of its endings.
      for (const char* word : dialog_words)
        EXPECT_EQ(text.find(word), std::string_view::npos) << id << ": " << text;
    }
  }
  // Each text in its own language: the Russian one is not the English one again.
  for (int id = 0; id <= static_cast<int>(CliText::kTimeScaleRefused); ++id) {
    const auto text = static_cast<CliText>(id);
    // kImeiLabel is the one text allowed to read the same in both languages.
    if (text == CliText::kImeiLabel) continue;
    EXPECT_NE(Text(text, kLanguageEnglish), Text(text, kLanguageRussian)) << id;
  }
}

TEST(CliMessagesTest, TheStatusLineShowsTheDialogsStatesInTheCommandLinesWords) {
  struct Case {
    DialogPhase phase;
    std::string status;
    std::optional<int32_t> result;
    CliText expected;
  };
  // Outer loop: the language of the dialog's status. Inner loop: the language of the output. All
  // four pairings must give the same command-line text.
  for (const uint8_t dialog_language : kLanguages) {
    // The two finished cases differ only by result code and status text, and each must give its
    // own verdict.
    const Case cases[] = {
        {DialogPhase::kSearching, std::string(PairText(ui_text::kSearching, dialog_language)),
         std::nullopt, CliText::kSearching},
        {DialogPhase::kReady, std::string(PairText(ui_text::kReady, dialog_language)), std::nullopt,
         CliText::kDeviceReady},
        {DialogPhase::kUpgrading, std::string(PairText(ui_text::kDownloading, dialog_language)),
         std::nullopt, CliText::kUpdating},
        {DialogPhase::kFinished, std::string(PairText(ui_text::kSuccess, dialog_language)),
         RESULT_SUCCESS, CliText::kResultSuccess},
        {DialogPhase::kFinished, std::string(PairText(ui_text::kReplug, dialog_language)),
         RESULT_REPLUG, CliText::kResultReplug},
    };
    for (const Case& c : cases) {
      DialogState state;
      state.phase = c.phase;
      state.status = c.status;
      state.result_code = c.result;
      for (const uint8_t language : kLanguages)
        EXPECT_EQ(StatusLine(state, language), Text(c.expected, language)) << c.status;
    }
  }
  // The service's own status texts (its hints) are shown as they come; nothing stays nothing.
  DialogState hint;
  // A status that is not one of the dialog's table texts passes through unchanged, even when
  // Russian is asked for.
  hint.phase = DialogPhase::kUpgrading;
  hint.status = "Writing image DSP2";
  EXPECT_EQ(StatusLine(hint, kLanguageRussian), "Writing image DSP2");
  // A default DialogState gives an empty line.
  EXPECT_EQ(StatusLine(DialogState{}, kLanguageEnglish), "");
}

// A code outside the known results, such as -1 or 42, falls back to the failed verdict.
TEST(CliMessagesTest, EachResultCodeHasItsVerdict) {
  const std::pair<int32_t, CliText> cases[] = {
      {RESULT_SUCCESS, CliText::kResultSuccess},
      {RESULT_VERSION_MISMATCH, CliText::kResultVersionMismatch},
      {RESULT_NO_IMEI, CliText::kResultNoImei},
      {RESULT_REPLUG, CliText::kResultReplug},
      {RESULT_FAILED, CliText::kResultFailed},
      {-1, CliText::kResultFailed},
      {42, CliText::kResultFailed},
  };
  for (const auto& [code, text] : cases)
    EXPECT_EQ(ResultText(code), text) << code;
}

TEST(CliMessagesTest, AMistypedCommandIsMatchedToTheNearestCommand) {
  // The list is passed in, so it does not need to match the full set of commands.
  const std::vector<std::string> commands = {"update",  "detect",  "backup",
                                             "restore", "backups", "doctor"};
  // Covered: swapped, missing and extra letters, a short prefix and a capital letter. Words near
  // no command, including the empty one, get "".
  const std::pair<const char*, const char*> cases[] = {
      {"updte", "update"},
      {"upadte", "update"},
      {"updatee", "update"},
      {"detcet", "detect"},
      {"backp", "backup"},
      {"restor", "restore"},
      {"doc", "doctor"},
      {"Update", "update"},
      {"flash", ""},
      {"x", ""},
      {"", ""},
      {"install", ""},
  };
  for (const auto& [word, expected] : cases)
    EXPECT_EQ(SuggestCommand(word, commands), expected) << word;
}

TEST(CliMessagesTest, EnvironmentValuesThePlatformCannotUseAreRefusedNamingTheVariable) {
  testing::TmpDir dir;
  const std::string folder = dir.path().string();
  const std::string file = (dir.path() / "file").string();
  std::ofstream(file) << "x";
  const std::string missing = (dir.path() / "missing").string();
  struct Case {
    const char* registry;
    const char* scale;
    const char* refused;  // the variable named, or nullptr
  };
  // A null variable and an empty one both count as unset. The registry must be an existing folder,
  // not a file or a missing path. The scale must be a plain positive number: 0.01 and 10 pass; 0,
  // -1, 1e12, inf and "0.5s" are refused.
  const Case cases[] = {
      {nullptr, nullptr, nullptr},
      {"", "", nullptr},
      {folder.c_str(), "0.01", nullptr},
      {nullptr, "10", nullptr},
      {file.c_str(), nullptr, "TANDOR_PORT_REGISTRY"},
      {missing.c_str(), nullptr, "TANDOR_PORT_REGISTRY"},
      {nullptr, "abc", "TANDOR_TIME_SCALE"},
      {nullptr, "0", "TANDOR_TIME_SCALE"},
      {nullptr, "-1", "TANDOR_TIME_SCALE"},
      {nullptr, "1e12", "TANDOR_TIME_SCALE"},
      {nullptr, "inf", "TANDOR_TIME_SCALE"},
      {nullptr, "0.5s", "TANDOR_TIME_SCALE"},
  };
  for (const Case& c : cases) {
    for (const uint8_t language : kLanguages) {
      // The result holds one message for each refused variable.
      const std::vector<std::string> problems = EnvironmentProblems(c.registry, c.scale, language);
      const std::string label =
          std::string(c.registry ? c.registry : "-") + " " + (c.scale ? c.scale : "-");
      if (c.refused == nullptr) {
        EXPECT_TRUE(problems.empty()) << label;
        continue;
      }
      ASSERT_EQ(problems.size(), 1u) << label;
      EXPECT_NE(problems[0].find(c.refused), std::string::npos) << problems[0];
      // The message also quotes the refused value: the registry path, or else the scale text.
      EXPECT_NE(problems[0].find(c.registry ? c.registry : c.scale), std::string::npos)
          << problems[0];
    }
  }
  // Two bad variables give two messages, one for each.
  EXPECT_EQ(EnvironmentProblems(file.c_str(), "abc", kLanguageEnglish).size(), 2u);
}

TEST(CliMessagesTest, ACommandsExitStatusesAreListedInTheTablesOrder) {
  // The codes come back in ascending order, whatever order they were given in.
  EXPECT_EQ(ExitStatusHelp({kExitUsage, kExitSuccess, kExitFailed, kExitDeviceNotSeen}),
            "Exit status: 0 success, 3 device not seen, 4 failed, 64 usage error.");
  // With no argument, all seven statuses are listed.
  EXPECT_EQ(ExitStatusHelp(), ExitStatusHelp({0, 1, 2, 3, 4, 64, 78}));
}

TEST(CliMessagesTest, TheLanguageOfTheParsersMessagesIsTheLastLangGiven) {
  // The --lang is found even after an invalid --wait value. It counts in both its two-word and its
  // "=" forms, and the last one wins.
  EXPECT_EQ(LanguageOfArguments({"tandor-update", "--wait", "x", "--lang", "ru"}),
            kLanguageRussian);
  EXPECT_EQ(LanguageOfArguments({"tandor-update", "--lang=ru", "detect", "--lang=en"}),
            kLanguageEnglish);
}

TEST(CliMessagesTest, AFolderOrFileThatCannotBeUsedIsExplained) {
  testing::TmpDir dir;
  const std::filesystem::path file = dir.path() / "file";
  std::ofstream(file) << "x";
  const uint8_t en = kLanguageEnglish;
  // Error codes passed in as the cause; FolderProblem also looks at the path on disk.
  const std::error_code exists = std::make_error_code(std::errc::file_exists);
  const std::error_code denied = std::make_error_code(std::errc::permission_denied);
  EXPECT_EQ(FolderProblem(file, exists, en), "it is a file, not a folder");
  // A path below a file also gets the file's reason, not the error code's.
  EXPECT_EQ(FolderProblem(file / "inner", exists, en), "it is a file, not a folder");
  EXPECT_EQ(FolderProblem(dir.path() / "ro", denied, en), "you have no permission to write there");
  EXPECT_EQ(FileProblem(dir.path(), en), "it is a folder, not a file");
  // FileProblem takes only a path and judges it on disk.
  EXPECT_EQ(FileProblem(dir.path() / "no" / "log.txt", en), "its folder does not exist");
  EXPECT_EQ(FileProblem(file / "log.txt", en), "it is a file, not a folder");

  // A folder named in a place that does not exist yet gets its parents.
  std::string problem;
  // The parents are made but the last part is not, so the work folder itself is left to its
  // caller.
  EXPECT_TRUE(CreateParentFolders(dir.path() / "a" / "b" / "work", en, problem)) << problem;
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "a" / "b"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "a" / "b" / "work"));
  // When a parent is a file, the call returns false and puts the reason into problem.
  EXPECT_FALSE(CreateParentFolders(file / "work", en, problem));
  EXPECT_EQ(problem, "it is a file, not a folder");
}

}  // namespace
}  // namespace tandor::cli
