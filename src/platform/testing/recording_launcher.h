// A Launcher that starts nothing and records what it was asked to start, with the time of each
// request on a clock, for tests of the code that starts the package's helper programs. A program
// started to be waited for "runs" for a set time on that clock, or never ends.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/launcher.h"

namespace tandor::testing {

class RecordingLauncher final : public Launcher {
 public:
  struct Call {
    bool waited;  // StartToWait; false for Start
    std::string program;
    std::string parameters;
    uint64_t at_ms;  // the clock's time when it was asked
  };

  // `runs_windows_programs`: what RunsWindowsPrograms answers.
  RecordingLauncher(VirtualClock& clock, bool runs_windows_programs)
      : clock_(clock), runs_windows_programs_(runs_windows_programs) {}

  // How long a program started to be waited for runs on the clock; nullopt: it never ends. 0
  // unless set: it has ended when first asked.
  void SetRunTime(std::optional<uint64_t> ms) {
    const std::lock_guard guard(mutex_);
    run_ms_ = ms;
  }

  std::unique_ptr<StartedProgram> StartToWait(const std::string& program,
                                              const std::string& parameters) override {
    const uint64_t now = Record(true, program, parameters);
    const std::lock_guard guard(mutex_);
    return std::make_unique<Program>(clock_,
                                     run_ms_ ? std::optional(now + *run_ms_) : std::nullopt);
  }
  bool Start(const std::string& program) override {
    Record(false, program, "");
    return true;
  }
  bool RunsWindowsPrograms() const override { return runs_windows_programs_; }

  std::vector<Call> calls() const {
    const std::lock_guard guard(mutex_);
    return calls_;
  }

  // Waits, at most `bound` of real time, until `count` programs were asked for. false: they were
  // not.
  bool WaitForCalls(size_t count, std::chrono::milliseconds bound) {
    std::unique_lock lock(mutex_);
    return called_.wait_for(lock, bound, [&] { return calls_.size() >= count; });
  }

 private:
  class Program final : public StartedProgram {
   public:
    Program(VirtualClock& clock, std::optional<uint64_t> end_ms) : clock_(clock), end_ms_(end_ms) {}
    bool HasEnded() override { return end_ms_ && clock_.NowMs() >= *end_ms_; }

   private:
    VirtualClock& clock_;
    std::optional<uint64_t> end_ms_;
  };

  uint64_t Record(bool waited, const std::string& program, const std::string& parameters) {
    const std::lock_guard guard(mutex_);
    const uint64_t now = clock_.NowMs();
    calls_.push_back(Call{waited, program, parameters, now});
    called_.notify_all();
    return now;
  }

  VirtualClock& clock_;
  const bool runs_windows_programs_;
  mutable std::mutex mutex_;
  std::condition_variable called_;
  std::optional<uint64_t> run_ms_ = 0;
  std::vector<Call> calls_;
};

}  // namespace tandor::testing
