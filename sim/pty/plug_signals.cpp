#include "plug_signals.h"

#include <signal.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace tandor::sim {
namespace {

// The signals in the order they came. A handler only stores into lock-free atomics: the signal
// number in the low byte, the device it names (0: none) above it.
constexpr size_t kSlots = 64;
constexpr int kDeviceShift = 8;
constexpr int kSignalMask = 0xFF;
constexpr int kMaxNamedDevice = 255;
std::array<std::atomic<int>, kSlots> g_signals{};
std::atomic<uint32_t> g_signal_count{0};
uint32_t g_signals_handled = 0;

void OnPlugSignal(int signal, siginfo_t* info, void*) {
  int device = 0;
  if (info != nullptr && info->si_code == SI_QUEUE) {
    const int value = info->si_value.sival_int;
    device = value < 0 || value > kMaxNamedDevice ? kMaxNamedDevice : value;
  }
  g_signals[g_signal_count.fetch_add(1) % kSlots].store(signal | (device << kDeviceShift));
}

// The device a signal acts on; nullptr when there is none.
SimulatedDevice* Target(const std::vector<SimulatedDevice*>& devices, bool plug, int named) {
  if (named > 0) return static_cast<size_t>(named) <= devices.size() ? devices[named - 1] : nullptr;
  for (SimulatedDevice* device : devices) {
    if (device->plugged() != plug) return device;
  }
  return nullptr;
}

}  // namespace

void InstallPlugSignals() {
  struct sigaction action {};
  action.sa_sigaction = OnPlugSignal;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(SIGUSR1, &action, nullptr);
  sigaction(SIGUSR2, &action, nullptr);
}

void ApplyPlugSignals(const std::vector<SimulatedDevice*>& devices,
                      const std::function<void(const std::string&)>& report) {
  while (g_signals_handled != g_signal_count.load()) {
    const int entry = g_signals[g_signals_handled % kSlots].exchange(0);
    if (entry == 0) return;  // its handler has not stored it yet
    ++g_signals_handled;
    const bool plug = (entry & kSignalMask) == SIGUSR2;
    const int named = entry >> kDeviceShift;
    SimulatedDevice* device = Target(devices, plug, named);
    if (device == nullptr) {
      report(named > 0 ? "signal: no device " + std::to_string(named)
             : plug    ? "signal: no device left to plug in"
                       : "signal: no device plugged in");
    } else if (plug) {
      device->Plug();
    } else {
      device->Unplug();
    }
  }
}

}  // namespace tandor::sim
