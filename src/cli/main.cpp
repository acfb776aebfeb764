// tandor-update: the upgrade tool on the command line. Commands as objects (command.h); the
// options every command takes (command_options.h); exit statuses (exit_codes.h).
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cli/cli_texts.h"
#include "cli/command.h"
#include "cli/command_help.h"
#include "cli/environment_check.h"
#include "cli/exit_codes.h"
#include "package/package_manifest.h"
#include "platform/console.h"

namespace tandor::cli {
namespace {

constexpr char kDescription[] =
    "Upgrades the firmware of the TELNOVA RW45PLUS Mobile WiFi and keeps the device's own data\n"
    "(NV items, EFS files, Wi-Fi MAC and calibration files).";

// The program's version, then the package it carries: the firmware version it installs and the
// SHA-256 of its manifest, which names every package file's bytes.
std::string VersionText() {
  std::string text = std::string("tandor-update ") + TANDOR_VERSION;
  const PackageManifest* manifest = ProgramPackageManifest();
  if (manifest == nullptr)
    return text + "\npackage: none (the program carries no package manifest)";
  return text + "\npackage firmware: " + manifest->firmware_version() +
         "\npackage manifest SHA-256: " + DigestHex(manifest->digest());
}

// The parser's message without the option's name doubled: a refusal of ours names it already
// ("--wait takes whole seconds, ..."), and the parser puts the name in front of it once more.
std::string PlainMessage(const std::string& message) {
  const size_t colon = message.find(": ");
  if (colon == std::string::npos) return message;
  const std::string name = message.substr(0, colon);
  const std::string rest = message.substr(colon + 2);
  return rest.rfind(name + " ", 0) == 0 ? rest : message;
}

// The first word of `arguments` (as the user gave them, without the program's name) that is
// neither an option nor an option's value: the command the user typed; empty when there is none.
std::string TypedCommand(const std::vector<std::string>& arguments, CLI::App& app) {
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument.empty() || argument[0] != '-') return argument;
    if (argument.find('=') != std::string::npos) continue;
    const CLI::Option* option = app.get_option_no_throw(argument);
    if (option != nullptr && option->get_items_expected_max() > 0) ++i;
  }
  return {};
}

// For a word the parser did not expect where a command goes: which command it may have meant.
std::string UnknownCommandText(const std::string& word, const std::vector<std::string>& names,
                               uint8_t language) {
  std::string text = Text(CliText::kUnknownCommand, language, {word});
  const std::string suggestion = SuggestCommand(word, names);
  if (!suggestion.empty()) return text + " " + Text(CliText::kDidYouMean, language, {suggestion});
  std::string list;
  for (const std::string& name : names)
    list += (list.empty() ? "" : ", ") + name;
  return text + " " + Text(CliText::kCommandList, language, {list});
}

int Run(std::vector<std::string> arguments) {
  const uint8_t language = LanguageOfArguments(arguments);
  CLI::App app(kDescription, "tandor-update");
  app.set_version_flag("--version", VersionText());
  app.require_subcommand(0, 1);
  app.footer(ProgramHelpFooter());
  CommandOptions options;
  DeclareCommandOptions(app, options, language);

  std::vector<std::unique_ptr<Command>> commands;
  commands.push_back(MakeUpdateCommand());
  commands.push_back(MakeDetectCommand());
  commands.push_back(MakeBackupCommand());
  commands.push_back(MakeRestoreCommand());
  commands.push_back(MakeBackupsCommand());
  commands.push_back(MakeStationCommand());
  commands.push_back(MakeDoctorCommand());
  std::vector<CLI::App*> subcommands;
  std::vector<std::string> names;
  for (const auto& command : commands) {
    CLI::App* subcommand = app.add_subcommand(command->Name(), command->Summary());
    subcommand->fallthrough();
    command->Declare(*subcommand);
    subcommand->footer(CommandHelpFooter(command->Name()));
    subcommands.push_back(subcommand);
    names.emplace_back(command->Name());
  }

  std::vector<std::string> parser_arguments = ParserArguments(arguments);
  try {
    app.parse(parser_arguments);
  } catch (const CLI::CallForHelp& help) {
    return app.exit(help);
  } catch (const CLI::CallForAllHelp& help) {
    return app.exit(help);
  } catch (const CLI::CallForVersion& version) {
    return app.exit(version);
  } catch (const CLI::ParseError& error) {
    std::string message = PlainMessage(error.what());
    const std::vector<std::string> given(
        arguments.empty() ? arguments.begin() : arguments.begin() + 1, arguments.end());
    const std::string typed = TypedCommand(given, app);
    // Only where the parser stumbled over that word: other mistakes keep their own message.
    if (!typed.empty() && std::find(names.begin(), names.end(), typed) == names.end() &&
        message.find(typed) != std::string::npos) {
      message = UnknownCommandText(typed, names, language);
    }
    std::fprintf(stderr, "tandor-update: %s\n\n%s", message.c_str(), app.help().c_str());
    return kExitUsage;
  }
  // A variable the platform could not use would be taken for no variable at all.
  const std::vector<std::string> problems = EnvironmentProblems(language);
  for (const std::string& problem : problems)
    std::fprintf(stderr, "tandor-update: %s\n", problem.c_str());
  if (!problems.empty()) return kExitUsage;
  for (size_t i = 0; i < commands.size(); ++i) {
    if (subcommands[i]->parsed()) return commands[i]->Execute(options);
  }
  return commands.front()->Execute(options);
}

}  // namespace
}  // namespace tandor::cli

int main(int argc, char** argv) {
  tandor::PrepareUtf8Console();
  return tandor::cli::Run(tandor::ProgramArguments(argc, argv));
}
