// Serves the simulated device over pseudo-terminals: one pseudo-terminal for each port the device
// shows, published in the port registry as a symbolic link named after the port's friendly name
// (the registry contract of platform/posix/registry_port_list.h). When the device re-enumerates,
// the link and the pseudo-terminal go away and new ones appear. Linux only.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "simulated_device.h"

namespace tandor::sim {

class PtyPortServer {
 public:
  PtyPortServer(SimulatedDevice& device, std::string registry_dir,
                std::function<void(const std::string&)> event_sink);
  ~PtyPortServer();
  PtyPortServer(const PtyPortServer&) = delete;
  PtyPortServer& operator=(const PtyPortServer&) = delete;

  // Moves bytes between the pseudo-terminal and the device until `stop` is set. Each pass waits
  // at most a few milliseconds for host bytes, so the device's timed events keep running;
  // `each_pass` runs at the start of every pass (outside control of the device).
  void Run(const std::atomic<bool>& stop, const std::function<void()>& each_pass = {});

 private:
  void Publish();
  void Unpublish();
  void Pump();
  // Whether the device still shows the port this server published.
  bool SamePort();
  void HangUp();

  SimulatedDevice& device_;
  std::string registry_dir_;
  std::function<void(const std::string&)> sink_;
  int master_fd_ = -1;
  uint64_t epoch_ = 0;
  bool published_ = false;
  bool host_attached_ = false;
  std::string link_path_;
  std::vector<uint8_t> read_buffer_;  // what Pump takes from the terminal at one go
};

}  // namespace tandor::sim
