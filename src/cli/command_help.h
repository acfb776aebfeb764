// The help of each command beyond its own arguments: the program's options that apply to it
// (they may stand before or after the command), the environment variables, the exit statuses it
// returns and an example; and a suggestion for a mistyped command.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tandor::cli {

// The footer of `command --help`. A command the table does not know gets the environment and
// every exit status.
std::string CommandHelpFooter(std::string_view command);

// The footer of the program's own help: the default command, the environment, the exit statuses.
std::string ProgramHelpFooter();

// The command in `commands` that `word` was most likely meant to be: one at most two typing
// mistakes away (a letter missing, added, changed, or two swapped) or one `word` begins; empty
// when none is that close.
std::string SuggestCommand(std::string_view word, const std::vector<std::string>& commands);

}  // namespace tandor::cli
