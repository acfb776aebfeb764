// The options every command of tandor-update takes.
#pragma once

#include <optional>
#include <string>
#include <vector>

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
  std::string port;                 // the device's port as the user names it; empty: searched
  std::string trace_link_file;      // every frame on the link into this file
};

// Declares the common options on `app` (the program, whose subcommands fall through to it).
void DeclareCommandOptions(CLI::App& app, CommandOptions& options);

// The program's arguments (its name first) as the parser takes them: without the name, in reverse
// order. A program may be started with no arguments at all, not even its name: then none.
std::vector<std::string> ParserArguments(std::vector<std::string> program_arguments);

}  // namespace tandor::cli
