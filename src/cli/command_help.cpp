/*
 * Builds the text printed after the program's and each command's own help. A fixed table maps each
 * command name to the program options that apply to it, the exit statuses it may return and its
 * examples. Column lays out every line so its text lines up with the parser's own option column.
 * CommandHelpFooter looks a command up in that table and falls back to the environment and every
 * exit status for a name it lacks. SuggestCommand ranks the given commands by an edit count that
 * also counts adjacent swaps, then falls back to a prefix match.
 */
#include "cli/command_help.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>

#include "cli/exit_codes.h"
#include "cli/option_texts.h"
#include "platform/clock.h"
#include "platform/text_format.h"

namespace tandor::cli {

namespace {

// As wide as the parser's own option column, so that both lists line up.
constexpr size_t kNameColumn = 28;
// The largest TypingDistance SuggestCommand accepts; its search starts one above this.
constexpr size_t kMaxTypingMistakes = 2;

// One row of the help table: the program options listed for the command, the exit statuses it may
// return, and one or more examples.
struct CommandHelp {
  std::string_view name;
  std::vector<OptionText> options;
  std::vector<int> exit_statuses;
  std::vector<std::string_view> examples;
};

// Built once on the first call and kept for the program's life; every row holds at least one
// example, which CommandHelpFooter relies on when it drops the last newline.
const std::vector<CommandHelp>& HelpTable() {
  static const std::vector<CommandHelp> table = {
      {"update",
       {kUpdateYesOption, kUpdateWaitOption, kDesignWaitsOption, kPortOption, kTraceLinkOption,
        kWorkDirOption, kJsonOption, kLangOption, kVerboseOption, kLogOption},
       {kExitSuccess, kExitVersionMismatch, kExitNoImei, kExitDeviceNotSeen, kExitFailed,
        kExitUsage},
       {"tandor-update update --yes --wait 60"}},
      {"detect",
       {kLookWaitOption, kPortOption, kTraceLinkOption, kWorkDirOption, kJsonOption, kLangOption,
        kVerboseOption, kLogOption},
       {kExitSuccess, kExitDeviceNotSeen, kExitFailed, kExitUsage},
       {"tandor-update detect --wait 30 --json"}},
      {"backup",
       {kLookWaitOption, kPortOption, kTraceLinkOption, kWorkDirOption, kJsonOption, kLangOption,
        kVerboseOption, kLogOption},
       {kExitSuccess, kExitDeviceNotSeen, kExitFailed, kExitUsage},
       {"tandor-update backup ~/rw45-backup"}},
      {"restore",
       {kLookWaitOption, kPortOption, kTraceLinkOption, kWorkDirOption, kJsonOption, kLangOption,
        kVerboseOption, kLogOption},
       {kExitSuccess, kExitDeviceNotSeen, kExitFailed, kExitUsage},
       {"tandor-update restore --check ~/rw45-backup", "tandor-update restore ~/rw45-backup"}},
      {"backups",
       {kWorkDirOption, kJsonOption, kLangOption, kVerboseOption, kLogOption},
       {kExitSuccess, kExitFailed, kExitUsage},
       {"tandor-update backups --lang en"}},
      {"station",
       {kDesignWaitsOption, kWorkDirOption, kJsonOption, kLangOption, kVerboseOption, kLogOption},
       {kExitSuccess, kExitFailed, kExitUsage},
       {"tandor-update station --results ~/station.jsonl"}},
      {"doctor",
       {kWorkDirOption, kJsonOption, kLangOption},
       {kExitSuccess, kExitUsage, kExitSetupProblems},
       {"tandor-update doctor"}},
  };
  return table;
}

std::string Column(std::string_view names, std::string_view text) {
  std::string line = "  " + std::string(names);
  // A name at least as wide as the column gets one space instead of padding; for example "--yes"
  // (5 letters) is followed by 23 spaces, so its text starts in the same place as every shorter
  // name's.
  line += names.size() < kNameColumn ? std::string(kNameColumn - names.size(), ' ') : " ";
  return line + std::string(text) + "\n";
}

std::string EnvironmentHelp() {
  return "Environment:\n" +
         Column("TANDOR_PORT_REGISTRY=DIR",
                "Also look for the device among the port links in DIR (a simulated device)") +
         Column("TANDOR_TIME_SCALE=N",
                Format("Multiply the long waits by N, above 0 and at most %g (for a simulator)",
                       kMaxTimeScale));
}

// Every known status value in the order kExitStatuses lists them, shown for a command the table
// has no row for.
std::vector<int> AllExitStatuses() {
  std::vector<int> values;
  for (const ExitStatus& status : kExitStatuses)
    values.push_back(status.value);
  return values;
}

// Letters inserted, removed, changed or two neighbours swapped, from `a` to `b`.
size_t TypingDistance(std::string_view a, std::string_view b) {
  // d[i][j] holds the distance between the first i letters of `a` and the first j letters of `b`.
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  // Turning a prefix into an empty text, or an empty text into a prefix, costs one edit per
  // letter.
  for (size_t i = 0; i <= a.size(); ++i)
    d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j)
    d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
      // Two neighbouring letters swapped count as one edit: for "ab" against "ba" the change path
      // gives 2, but d[0][0] + 1 gives 1.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

}  // namespace

std::string CommandHelpFooter(std::string_view command) {
  const auto& table = HelpTable();
  const auto help = std::find_if(table.begin(), table.end(),
                                 [&](const CommandHelp& entry) { return entry.name == command; });
  std::string footer;
  if (help != table.end()) {
    footer += "Options of the program that apply (before or after the command):\n";
    for (const OptionText& option : help->options)
      footer += Column(option.Shown(), option.text);
    footer += "\n";
  }
  // EnvironmentHelp already ends with a newline, so this one leaves a blank line before the exit
  // statuses.
  footer += EnvironmentHelp() + "\n";
  footer += ExitStatusHelp(help != table.end() ? help->exit_statuses : AllExitStatuses());
  if (help != table.end()) {
    footer += "\n\nExample:\n";
    for (const std::string_view example : help->examples)
      footer += "  " + std::string(example) + "\n";
    // Drops the newline after the last example so the footer ends on the example itself.
    footer.pop_back();
  }
  return footer;
}

std::string ProgramHelpFooter() {
  // The environment last: the manual page made from this help takes "Environment:" for the start
  // of its own section of that name, which ends the help's text there.
  std::string footer =
      "Without a command: update. `tandor-update COMMAND --help` shows the options "
      "of a command.\n" +
      ExitStatusHelp() + "\n\n" + EnvironmentHelp();
  // Removes the newline Column leaves after the last environment line.
  footer.pop_back();
  return footer;
}

std::string SuggestCommand(std::string_view word, const std::vector<std::string>& commands) {
  std::string best;
  // Starting above the limit means only distances of at most two can win; the strict comparison
  // keeps the first command in the list on a tie.
  size_t best_distance = kMaxTypingMistakes + 1;
  for (const std::string& command : commands) {
    // A word shorter than the mistakes it may hold would match anything.
    const size_t distance = TypingDistance(word, command);
    // For example "dtect" is one edit from "detect" and has five letters, so it is accepted; a
    // two-letter word needs a distance of at most one.
    if (distance < best_distance && distance < word.size()) {
      best = command;
      best_distance = distance;
    }
  }
  // An empty word skips the prefix search, since every command begins with the empty text.
  if (!best.empty() || word.empty()) return best;
  // A short word too far from every command still finds the first command it begins: "up" is four
  // edits from "update" but is its prefix.
  for (const std::string& command : commands) {
    if (command.compare(0, word.size(), word) == 0) return command;
  }
  return {};
}

}  // namespace tandor::cli
