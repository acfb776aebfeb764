// A Launcher that starts nothing and records what it was asked to start, with the time of each
// request on a clock, for tests of the code that starts the package's helper programs.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/launcher.h"

namespace tandor::testing {

class RecordingLauncher final : public Launcher {
 public:
  struct Call {
    bool waited;  // RunAndWait; false for Start
    std::string program;
    std::string parameters;
    uint64_t at_ms;  // the clock's time when it was asked
  };

  // `runs_windows_programs`: what RunsWindowsPrograms answers.
  RecordingLauncher(VirtualClock& clock, bool runs_windows_programs)
      : clock_(clock), runs_windows_programs_(runs_windows_programs) {}

  bool RunAndWait(const std::string& program, const std::string& parameters) override {
    return Record(true, program, parameters);
  }
  bool Start(const std::string& program) override { return Record(false, program, ""); }
  bool RunsWindowsPrograms() const override { return runs_windows_programs_; }

  std::vector<Call> calls() const {
    const std::lock_guard guard(mutex_);
    return calls_;
  }

 private:
  bool Record(bool waited, const std::string& program, const std::string& parameters) {
    const std::lock_guard guard(mutex_);
    calls_.push_back(Call{waited, program, parameters, clock_.NowMs()});
    return true;
  }

  VirtualClock& clock_;
  const bool runs_windows_programs_;
  mutable std::mutex mutex_;
  std::vector<Call> calls_;
};

}  // namespace tandor::testing
