// wine_port_agent.exe: the Windows half of the Wine bridge (see port_bridge.h and README.md),
// started by tandor-wine-bridge under Wine:
//
//   wine wine_port_agent.exe C:\tandor-wine-bridge\ports.txt
//
// Every few milliseconds it reads the state file; on a new generation it makes the Ports-class
// devices of Wine's registry match it (registry_ports.h) and acknowledges the generation. It
// removes every port and ends on the state's "exit", or when the state file is gone (the Linux
// half ended without saying so).
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "bridge_state.h"
#include "platform/clock.h"
#include "registry_ports.h"

namespace {

namespace fs = std::filesystem;
using tandor::sim::BridgeState;

constexpr uint32_t kPollMs = 5;

std::optional<std::string> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Replaces `path` whole: written beside it, then moved over it.
bool ReplaceFile(const fs::path& path, const std::string& text) {
  const fs::path part = path.wstring() + L".part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) return false;
  }
  return ::MoveFileExW(part.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: wine_port_agent.exe STATE_FILE\n", stderr);
    return 2;
  }
  const fs::path state_file = argv[1];
  const fs::path applied_file = tandor::sim::AppliedFileOf(argv[1]);
  tandor::sim::RegistryPorts::RemoveAll();
  std::optional<uint64_t> applied;
  for (;;) {
    const std::optional<std::string> text = ReadFile(state_file);
    if (!text) break;
    const std::optional<BridgeState> state = tandor::sim::ParseBridgeState(*text);
    if (state && state->generation != applied) {
      if (!tandor::sim::RegistryPorts::Apply(state->exit ? BridgeState{} : *state)) {
        std::fputs("wine_port_agent: a registry key could not be written\n", stderr);
      }
      applied = state->generation;
      ReplaceFile(applied_file, tandor::sim::FormatApplied(*applied));
      if (state->exit) return 0;
    }
    tandor::SystemClock().Pause(kPollMs);
  }
  tandor::sim::RegistryPorts::RemoveAll();
  return 0;
}
