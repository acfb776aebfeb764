#include "platform/launcher.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

namespace tandor {
namespace {

// The parameter text split at spaces, as a command line without quoting.
std::vector<std::string> Arguments(const std::string& program, const std::string& parameters) {
  std::vector<std::string> arguments{program};
  std::istringstream words(parameters);
  for (std::string word; words >> word;) {
    arguments.push_back(word);
  }
  return arguments;
}

bool Spawn(const std::string& program, const std::string& parameters, pid_t& child) {
  std::vector<std::string> arguments = Arguments(program, parameters);
  std::vector<char*> argv;
  for (std::string& argument : arguments) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  return ::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) == 0;
}

void Reap(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

class PosixLauncher final : public Launcher {
 public:
  bool RunAndWait(const std::string& program, const std::string& parameters) override {
    pid_t child = 0;
    if (!Spawn(program, parameters, child)) return false;
    Reap(child);
    return true;
  }

  bool Start(const std::string& program) override {
    pid_t child = 0;
    if (!Spawn(program, "", child)) return false;
    // Nobody waits for the program, but its exit must still be collected, or every start would
    // leave a zombie process behind for the life of the tool.
    std::thread(Reap, child).detach();
    return true;
  }

  bool RunsWindowsPrograms() const override { return false; }
};

}  // namespace

Launcher& SystemLauncher() {
  static PosixLauncher launcher;
  return launcher;
}

}  // namespace tandor
