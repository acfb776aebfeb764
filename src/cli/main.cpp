// tandor-update: the upgrade tool on the command line. Commands as objects (command.h); the
// options every command takes (command_options.h); exit statuses (exit_codes.h).
#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cli/command.h"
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

int Run(std::vector<std::string> arguments) {
  CLI::App app(kDescription, "tandor-update");
  app.set_version_flag("--version", VersionText());
  app.require_subcommand(0, 1);
  app.footer("Without a command: update.\n" + ExitStatusHelp());
  CommandOptions options;
  DeclareCommandOptions(app, options);

  std::vector<std::unique_ptr<Command>> commands;
  commands.push_back(MakeUpdateCommand());
  commands.push_back(MakeDetectCommand());
  commands.push_back(MakeBackupCommand());
  commands.push_back(MakeRestoreCommand());
  commands.push_back(MakeBackupsCommand());
  commands.push_back(MakeStationCommand());
  commands.push_back(MakeDoctorCommand());
  std::vector<CLI::App*> subcommands;
  for (const auto& command : commands) {
    CLI::App* subcommand = app.add_subcommand(command->Name(), command->Summary());
    subcommand->fallthrough();
    command->Declare(*subcommand);
    subcommands.push_back(subcommand);
  }

  std::vector<std::string> parser_arguments = ParserArguments(std::move(arguments));
  try {
    app.parse(parser_arguments);
  } catch (const CLI::CallForHelp& help) {
    return app.exit(help);
  } catch (const CLI::CallForAllHelp& help) {
    return app.exit(help);
  } catch (const CLI::CallForVersion& version) {
    return app.exit(version);
  } catch (const CLI::ParseError& error) {
    std::fprintf(stderr, "tandor-update: %s\n\n%s", error.what(), app.help().c_str());
    return kExitUsage;
  }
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
