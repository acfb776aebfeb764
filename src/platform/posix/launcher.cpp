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

// Nobody waits for the program any more, but its exit must still be collected, or it would stay
// a zombie process for the life of the tool.
void ReapInBackground(pid_t child) {
  std::thread(Reap, child).detach();
}

class SpawnedProgram final : public StartedProgram {
 public:
  explicit SpawnedProgram(pid_t child) : child_(child) {}
  ~SpawnedProgram() override {
    if (!ended_) ReapInBackground(child_);
  }
  SpawnedProgram(const SpawnedProgram&) = delete;
  SpawnedProgram& operator=(const SpawnedProgram&) = delete;

  bool HasEnded() override {
    if (ended_) return true;
    int status = 0;
    pid_t result = 0;
    while ((result = ::waitpid(child_, &status, WNOHANG)) < 0 && errno == EINTR) {
    }
    // Collected now, or (ECHILD) by someone else: either way it is gone.
    ended_ = result == child_ || result < 0;
    return ended_;
  }

 private:
  pid_t child_;
  bool ended_ = false;
};

class PosixLauncher final : public Launcher {
 public:
  std::unique_ptr<StartedProgram> StartToWait(const std::string& program,
                                              const std::string& parameters) override {
    pid_t child = 0;
    if (!Spawn(program, parameters, child)) return nullptr;
    return std::make_unique<SpawnedProgram>(child);
  }

  bool Start(const std::string& program) override {
    pid_t child = 0;
    if (!Spawn(program, "", child)) return false;
    ReapInBackground(child);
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
