// What the Wine bridge's two halves say to each other: the ports the simulated device shows at
// the moment, as a small text file that the Linux half (tandor-wine-bridge) writes and the Windows
// half (wine_port_agent.exe, running under Wine) reads. Each new version carries a higher
// generation; the agent acknowledges a generation once Wine's registry shows exactly those ports,
// in a second file ("<state file>.applied" holding "applied <generation>").
//
//   tandor-wine-ports 1
//   generation 3
//   port 8 Qualcomm HS-USB QDLoader 9008 (COM8)
//   exit                      (only in the last version: remove every port and end)
//
// Both files are replaced whole (written beside, then renamed), so a reader never sees half of
// one. UTF-8, one item per line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tandor::sim {

struct BridgePort {
  int com = 0;       // the COM number the port's name ends in
  std::string name;  // the friendly name, e.g. "TELNOVA Mobile Diag Interface (COM7)"
  bool operator==(const BridgePort&) const = default;
};

struct BridgeState {
  uint64_t generation = 0;
  std::vector<BridgePort> ports;  // by COM number, each number once
  bool exit = false;              // the agent removes every port and ends
  bool operator==(const BridgeState&) const = default;
};

std::string FormatBridgeState(const BridgeState& state);
// nullopt for anything but a whole, well-formed state (a wrong header, an unknown line, a port
// without a name or with a COM number outside 1..255 or given twice).
std::optional<BridgeState> ParseBridgeState(std::string_view text);

std::string FormatApplied(uint64_t generation);
std::optional<uint64_t> ParseApplied(std::string_view text);

// The acknowledgement file of a state file.
inline std::string AppliedFileOf(const std::string& state_file) {
  return state_file + ".applied";
}

}  // namespace tandor::sim
