/*
 * Declares the options shared by every command on the parser. Each option is bound to a field of
 * CommandOptions and given the names, value placeholder and help text from option_texts.h, and
 * --lang, --wait and --port are checked as they are parsed. Before parsing, LanguageOfArguments
 * picks the language of the parser's messages straight from the raw arguments. ParserArguments
 * turns those raw arguments into the reversed list the parser consumes.
 */
#include "cli/command_options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <string_view>

#include "app/ui_language.h"
#include "cli/cli_texts.h"
#include "cli/option_texts.h"
#include "cli/port_choice.h"

namespace tandor::cli {

namespace {

// A count of seconds: digits only (no sign, fraction or exponent), small enough for the option.
bool WholeSeconds(const std::string& text) {
  // An empty text is refused, and so is a longer one, so any accepted count fits an int; leading
  // zeros such as "007" pass.
  if (text.empty() || text.size() > kMaxSecondsDigits) return false;
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// An option with a value, named and described as the help shows it.
CLI::Option* AddValueOption(CLI::App& app, const OptionText& option, auto& value) {
  // The generic `value` lets one helper bind strings and the optional int alike; type_name sets
  // the placeholder shown after the option's names in the help.
  return app.add_option(std::string(option.names), value, std::string(option.text))
      ->type_name(std::string(option.value));
}

void AddFlag(CLI::App& app, const OptionText& option, bool& value) {
  app.add_flag(std::string(option.names), value, std::string(option.text));
}

}  // namespace

void DeclareCommandOptions(CLI::App& app, CommandOptions& options, uint8_t message_language) {
  AddValueOption(app, kLangOption, options.lang)
      ->check(CLI::IsMember({"en", "ru"}).description(""));
  AddValueOption(app, kWaitOption, options.wait_seconds)
      ->check(CLI::Validator(
          [message_language](std::string& text) {
            // The parser takes an empty string as accepted and any other string as the error it
            // prints, here in the language captured when the options were declared.
            return WholeSeconds(text) ? std::string()
                                      : Text(CliText::kWaitTakesSeconds, message_language, {text});
          },
          ""));
  AddValueOption(app, kWorkDirOption, options.work_dir);
  AddFlag(app, kVerboseOption, options.verbose);
  AddValueOption(app, kLogOption, options.log_file);
  AddFlag(app, kJsonOption, options.json);
  AddFlag(app, kYesOption, options.yes);
  AddFlag(app, kDesignWaitsOption, options.design_waits);
  AddValueOption(app, kPortOption, options.port)
      ->check(CLI::Validator(
          [](const std::string& text) {
            // The port text is only checked here; the accepted text is stored unchanged in
            // options.port.
            return ParsePortChoice(text).has_value() ? std::string() : PortChoiceError(text);
          },
          "", ""));
  AddValueOption(app, kTraceLinkOption, options.trace_link_file);
}

uint8_t LanguageOfArguments(const std::vector<std::string>& program_arguments) {
  std::string chosen;
  // Every argument is scanned so that the last --lang wins, in either the "--lang ru" or the
  // "--lang=ru" form; a bare "--lang" at the very end is ignored.
  for (size_t i = 0; i < program_arguments.size(); ++i) {
    const std::string& argument = program_arguments[i];
    if (argument == "--lang" && i + 1 < program_arguments.size()) {
      chosen = program_arguments[i + 1];
    } else if (argument.rfind("--lang=", 0) == 0) {
      chosen = argument.substr(std::string_view("--lang=").size());
    }
  }
  // A missing or unknown name falls back to the locale's language.
  return LanguageFromName(chosen).value_or(LanguageFromEnvironment());
}

std::vector<std::string> ParserArguments(std::vector<std::string> program_arguments) {
  if (!program_arguments.empty()) program_arguments.erase(program_arguments.begin());
  // For example {"tandor-update", "detect", "--json"} becomes {"--json", "detect"}; an empty list
  // stays empty.
  std::reverse(program_arguments.begin(), program_arguments.end());
  return program_arguments;
}

}  // namespace tandor::cli
