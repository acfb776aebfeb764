// A program started by a test: its arguments and extra environment, its standard output and error
// captured in files, its end awaited with a bound on the system clock. POSIX only.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"

extern char** environ;

namespace tandor::testing {

class ChildProcess {
 public:
  // Starts `program` with `arguments`; `environment` entries ("NAME=value") are added to the
  // test's own. Output goes to `output_folder`/<name>.out and .err.
  ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
               const std::vector<std::string>& environment,
               const std::filesystem::path& output_folder, const std::string& name)
      : out_path_(output_folder / (name + ".out")), err_path_(output_folder / (name + ".err")) {
    std::vector<std::string> owned_arguments = {program};
    owned_arguments.insert(owned_arguments.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : owned_arguments)
      argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> owned_environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
      owned_environment.push_back(*entry);
    owned_environment.insert(owned_environment.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    for (std::string& entry : owned_environment)
      envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path_.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path_.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    started_ =
        posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~ChildProcess() {
    if (started_ && !exit_status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return started_; }
  // Waits at most `timeout_ms` for the program to end; its exit status (-1: killed by a signal);
  // nullopt when it is still running.
  std::optional<int> Wait(uint32_t timeout_ms) {
    if (!started_) return -1;
    for (uint32_t waited = 0; !exit_status_; waited += kPollMs) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        break;
      }
      if (waited >= timeout_ms) break;
      SystemClock().Pause(kPollMs);
    }
    return exit_status_;
  }
  // Asks the program to end (SIGTERM) and waits for it.
  std::optional<int> Stop(uint32_t timeout_ms = 10000) {
    if (started_ && !exit_status_) kill(pid_, SIGTERM);
    return Wait(timeout_ms);
  }
  void Signal(int signal) {
    if (started_ && !exit_status_) kill(pid_, signal);
  }
  std::string Output() const { return ReadText(out_path_); }
  std::string Errors() const { return ReadText(err_path_); }

 private:
  static constexpr uint32_t kPollMs = 20;
  static std::string ReadText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }

  std::filesystem::path out_path_;
  std::filesystem::path err_path_;
  pid_t pid_ = 0;
  bool started_ = false;
  std::optional<int> exit_status_;
};

}  // namespace tandor::testing
