#include "cli/exit_codes.h"

#include <iterator>

namespace tandor::cli {

namespace {
constexpr size_t kHelpWidth = 80;
}  // namespace

std::string ExitStatusHelp() {
  std::string help = "Exit status:";
  size_t line_start = 0;
  for (size_t i = 0; i < std::size(kExitStatuses); ++i) {
    const ExitStatus& status = kExitStatuses[i];
    const bool last = i + 1 == std::size(kExitStatuses);
    const std::string entry =
        std::to_string(status.value) + " " + std::string(status.meaning) + (last ? "." : ",");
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
