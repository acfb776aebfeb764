/*
 * Builds the help's exit-status line from kExitStatuses, keeping the table's order and breaking
 * between entries at kHelpWidth columns.
 */
#include "cli/exit_codes.h"

#include <algorithm>

namespace tandor::cli {

namespace {
constexpr size_t kHelpWidth = 80;
}  // namespace

// Lists every status in the table by passing all of its values to the filtering overload.
std::string ExitStatusHelp() {
  std::vector<int> values;
  for (const ExitStatus& status : kExitStatuses)
    values.push_back(status.value);
  return ExitStatusHelp(values);
}

std::string ExitStatusHelp(const std::vector<int>& values) {
  std::vector<const ExitStatus*> listed;
  // The table drives the loop, so a value of `values` that is not in the table is ignored, and a
  // value given twice still lists its status once.
  for (const ExitStatus& status : kExitStatuses) {
    if (std::find(values.begin(), values.end(), status.value) != values.end())
      listed.push_back(&status);
  }
  std::string help = "Exit status:";
  size_t line_start = 0;
  for (size_t i = 0; i < listed.size(); ++i) {
    const bool last = i + 1 == listed.size();
    const std::string entry = std::to_string(listed[i]->value) + " " +
                              std::string(listed[i]->meaning) + (last ? "." : ",");
    // An entry that would pass the width starts the next line.
    if (help.size() - line_start + 1 + entry.size() > kHelpWidth) {
      help += "\n";
      line_start = help.size();
    } else {
      help += " ";
    }
    help += entry;
  }
  return help;
}

}  // namespace tandor::cli
