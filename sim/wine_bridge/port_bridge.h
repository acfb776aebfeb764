// The Linux half of the Wine bridge: makes every port that tandor-sim publishes in its port
// registry (a symbolic link "<friendly name> (COMn)" -> /dev/pts/N) a COM port of a Wine prefix.
// It links $WINEPREFIX/dosdevices/comN to the pseudo-terminal, which Wine opens at once as
// "\\.\COMn", and hands the friendly names to the Windows half (wine_port_agent.exe) through the
// bridge's state file (bridge_state.h), which makes them Ports-class devices in Wine's registry,
// where SetupAPI lists them. Ports that leave the registry leave Wine the same way.
//
// Sync() is one look at the registry; the caller repeats it every few milliseconds. A new port
// is linked before its name is handed over, so a program that sees the name can open the port.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "bridge_state.h"

namespace tandor::sim {

class PortBridge {
 public:
  // `dosdevices`: the prefix's dosdevices folder; `state_file`: where the agent reads the ports.
  PortBridge(std::string registry_dir, std::string dosdevices_dir, std::string state_file);

  // Compares the registry with what was handed over last; on a difference relinks the ports and
  // writes the next generation. Whether it wrote one. Links in the registry that carry no COM
  // number, and dosdevices links the bridge did not make, are left alone.
  bool Sync();

  // Hands over an empty port list (with `exit`: and tells the agent to end), removes the links
  // the bridge made, and returns the generation written.
  uint64_t Clear(bool exit);

  uint64_t generation() const { return state_.generation; }
  // The generation the agent has acknowledged; nullopt before its first.
  std::optional<uint64_t> AppliedGeneration() const;
  // The ports handed over last.
  const BridgeState& state() const { return state_; }

 private:
  struct Link {
    std::string name;
    std::string target;  // the pseudo-terminal
    bool operator==(const Link&) const = default;
  };
  using Links = std::map<int, Link>;

  Links ReadRegistry() const;
  void Relink(const Links& wanted);
  void WriteState();

  std::string registry_dir_;
  std::string dosdevices_dir_;
  std::string state_file_;
  Links linked_;
  BridgeState state_;
};

// Replaces `path` with `text` whole: written beside it, then renamed over it.
bool ReplaceFile(const std::string& path, const std::string& text);

}  // namespace tandor::sim
