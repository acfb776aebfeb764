#include "cli/command_options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <string_view>

#include "app/ui_language.h"
#include "cli/cli_texts.h"

namespace tandor::cli {

namespace {

// A count of seconds: digits only (no sign, fraction or exponent), small enough for the option.
bool WholeSeconds(const std::string& text) {
  if (text.empty() || text.size() > kMaxSecondsDigits) return false;
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

void DeclareCommandOptions(CLI::App& app, CommandOptions& options, uint8_t message_language) {
  app.add_option("--lang", options.lang, "Language of the messages (default: from the locale)")
      ->check(CLI::IsMember({"en", "ru"}).description(""))
      ->type_name("en|ru");
  app.add_option("--wait", options.wait_seconds,
                 "Seconds to wait for the device (update: 180, the others: 0)")
      ->check(CLI::Validator(
          [message_language](std::string& text) {
            return WholeSeconds(text) ? std::string()
                                      : Text(CliText::kWaitTakesSeconds, message_language, {text});
          },
          ""))
      ->type_name("SECONDS");
  app.add_option("--work-dir", options.work_dir,
                 "Where the firmware package is unpacked (default: the user's own, see README)")
      ->type_name("DIR");
  app.add_flag("-v,--verbose", options.verbose, "Service log lines and the trace on stderr");
  app.add_option("--log", options.log_file, "Service log lines and the trace into FILE")
      ->type_name("FILE");
  app.add_flag("--json", options.json, "One JSON object per report on stdout instead of text");
  app.add_flag("-y,--yes", options.yes,
               "update: start without asking (needed when stdin is no terminal)");
  app.add_flag("--design-waits", options.design_waits,
               "Wait the design's fixed times instead of for the device's events");
}

uint8_t LanguageOfArguments(const std::vector<std::string>& program_arguments) {
  std::string chosen;
  for (size_t i = 0; i < program_arguments.size(); ++i) {
    const std::string& argument = program_arguments[i];
    if (argument == "--lang" && i + 1 < program_arguments.size()) {
      chosen = program_arguments[i + 1];
    } else if (argument.rfind("--lang=", 0) == 0) {
      chosen = argument.substr(std::string_view("--lang=").size());
    }
  }
  return LanguageFromName(chosen).value_or(LanguageFromEnvironment());
}

std::vector<std::string> ParserArguments(std::vector<std::string> program_arguments) {
  if (!program_arguments.empty()) program_arguments.erase(program_arguments.begin());
  std::reverse(program_arguments.begin(), program_arguments.end());
  return program_arguments;
}

}  // namespace tandor::cli
