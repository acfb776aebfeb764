// One command of tandor-update: a name, a one-line summary, its own arguments declared beside
// their help, and the step that runs it. main.cpp lists the commands; each lives in a file of its
// own.
#pragma once

#include <memory>
#include <vector>

#include "cli/command_options.h"

namespace CLI {
class App;
}

namespace tandor::cli {

class Command {
 public:
  virtual ~Command() = default;
  virtual const char* Name() const = 0;
  virtual const char* Summary() const = 0;
  // Declares the command's own arguments on its subcommand.
  virtual void Declare(CLI::App& command) = 0;
  // Runs the command; the result is the program's exit status.
  virtual int Execute(const CommandOptions& options) = 0;
};

std::unique_ptr<Command> MakeUpdateCommand();
std::unique_ptr<Command> MakeDetectCommand();
std::unique_ptr<Command> MakeBackupCommand();
std::unique_ptr<Command> MakeRestoreCommand();
std::unique_ptr<Command> MakeBackupsCommand();
std::unique_ptr<Command> MakeDoctorCommand();
std::unique_ptr<Command> MakeStationCommand();

}  // namespace tandor::cli
