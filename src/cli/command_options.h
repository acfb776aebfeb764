// The options every command of tandor-update takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/ui_strings.h"

namespace CLI {
class App;
}

namespace tandor::cli {

struct CommandOptions {
  std::string lang;                 // "en" or "ru"; empty: from the locale
  std::optional<int> wait_seconds;  // how long to wait for the device; the command's default
  bool verbose = false;             // service log lines and the trace on stderr
  std::string log_file;             // the same into a file
  bool json = false;                // one JSON object per report on stdout
  std::string work_dir;             // where the package is unpacked; empty: the temporary folder
  bool yes = false;                 // update: no confirmation
  bool design_waits = false;        // the design's fixed device waits, not the device's events
  std::string port;                 // the device's port as the user names it; empty: searched
  std::string trace_link_file;      // every frame on the link into this file
};

// The most digits --wait takes: any such count of seconds fits an int.
inline constexpr size_t kMaxSecondsDigits = 9;

// Declares the common options on `app` (the program, whose subcommands fall through to it); a
// value refused is explained in `message_language`.
void DeclareCommandOptions(CLI::App& app, CommandOptions& options,
                           uint8_t message_language = kLanguageEnglish);

// The language of the messages the program's arguments ask for (its name first): the last
// --lang, else the locale's. Known before the arguments are parsed, for the parser's own messages.
uint8_t LanguageOfArguments(const std::vector<std::string>& program_arguments);

// The program's arguments (its name first) as the parser takes them: without the name, in reverse
// order. A program may be started with no arguments at all, not even its name: then none.
std::vector<std::string> ParserArguments(std::vector<std::string> program_arguments);

}  // namespace tandor::cli
