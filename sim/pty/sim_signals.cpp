/*
 * Gathers the four signals tandor-sim reacts to into one set, used both to block them and to wait
 * for them. TakeSimSignals loops on sigwaitinfo: it returns on SIGINT or SIGTERM and turns SIGUSR1
 * and SIGUSR2 into Unplug and Plug on the device that Target picks.
 */
#include "sim_signals.h"

#include <signal.h>

namespace tandor::sim {
namespace {

sigset_t SimSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (int signal : {SIGINT, SIGTERM, SIGUSR1, SIGUSR2})
    sigaddset(&signals, signal);
  return signals;
}

// The device a plug signal acts on (`named` 0: none named); nullptr when there is none.
SimulatedDevice* Target(const std::vector<SimulatedDevice*>& devices, bool plug, int named) {
  // A named device counts from 1. Zero means no name, and negative or too-large values give
  // nullptr.
  if (named != 0) {
    const bool known = named > 0 && static_cast<size_t>(named) <= devices.size();
    return known ? devices[static_cast<size_t>(named) - 1] : nullptr;
  }
  // When plugging, the first device with plugged() false is chosen; when unplugging, the first one
  // with plugged() true.
  for (SimulatedDevice* device : devices) {
    if (device->plugged() != plug) return device;
  }
  return nullptr;
}

void ActOnPlugSignal(const std::vector<SimulatedDevice*>& devices, bool plug, int named,
                     const std::function<void(const std::string&)>& report) {
  SimulatedDevice* device = Target(devices, plug, named);
  if (device == nullptr) {
    report(named != 0 ? "signal: no device " + std::to_string(named)
           : plug     ? "signal: no device left to plug in"
                      : "signal: no device plugged in");
  } else if (plug) {
    device->Plug();
  } else {
    device->Unplug();
  }
}

}  // namespace

void BlockSimSignals() {
  const sigset_t signals = SimSignals();
  // Threads inherit the mask, so this must run before any thread starts; otherwise a thread that
  // left them unblocked could take a signal's default action.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

void TakeSimSignals(const std::vector<SimulatedDevice*>& devices,
                    const std::function<void(const std::string&)>& report) {
  const sigset_t signals = SimSignals();
  for (;;) {
    siginfo_t info{};
    const int signal = sigwaitinfo(&signals, &info);
    if (signal == SIGINT || signal == SIGTERM) return;
    if (signal != SIGUSR1 && signal != SIGUSR2) continue;  // interrupted: wait again
    // Only sigqueue carries a value. A plain kill, or a queued value of 0, acts on the
    // lowest-numbered device that fits.
    const int named = info.si_code == SI_QUEUE ? info.si_value.sival_int : 0;
    ActOnPlugSignal(devices, signal == SIGUSR2, named, report);
  }
}

}  // namespace tandor::sim
