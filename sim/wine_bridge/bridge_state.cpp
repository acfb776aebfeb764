/*
 * Turns a BridgeState into the line-based text of the state file and back, and does the same for
 * the one-line acknowledgement. Parsing first checks the final line break, then splits into lines,
 * checks the header and generation lines, and takes each later line as either the exit marker or a
 * port. Any line it cannot read refuses the whole text. Numbers go through a strict whole-field
 * parse, so trailing characters, leading spaces or an empty field fail.
 */
#include "bridge_state.h"

#include <charconv>
#include <set>

#include "platform/text_format.h"

namespace tandor::sim {
namespace {

constexpr std::string_view kHeader = "tandor-wine-ports 1";
constexpr std::string_view kGeneration = "generation ";
constexpr std::string_view kPort = "port ";
constexpr std::string_view kExit = "exit";
constexpr std::string_view kApplied = "applied ";
// COM numbers Windows gives serial ports.
constexpr int kMaxCom = 255;

// Breaks are dropped. A trailing break leaves no empty last line, but two breaks in a row do:
// "a\n\nb" gives "a", "", "b".
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// from_chars must consume the whole view, so "12x" and "" are refused.
template <typename Number>
bool ParseNumber(std::string_view text, Number& number) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// "7 TELNOVA ... (COM7)" after the "port " prefix.
std::optional<BridgePort> ParsePort(std::string_view text) {
  // The COM number ends at the first space and everything after it, spaces included, is the name:
  // "7 A B" gives 7 and "A B", while "7 " gives an empty name and is refused.
  const size_t space = text.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  BridgePort port;
  if (!ParseNumber(text.substr(0, space), port.com) || port.com < 1 || port.com > kMaxCom) {
    return std::nullopt;
  }
  port.name = std::string(text.substr(space + 1));
  if (port.name.empty()) return std::nullopt;
  return port;
}

}  // namespace

std::string FormatBridgeState(const BridgeState& state) {
  std::string text = std::string(kHeader) + "\n";
  // Written as unsigned long long so the full 64-bit generation comes back unchanged through
  // ParseNumber.
  text += Format("generation %llu\n", static_cast<unsigned long long>(state.generation));
  for (const BridgePort& port : state.ports) {
    text += Format("port %d %s\n", port.com, port.name.c_str());
  }
  if (state.exit) text += std::string(kExit) + "\n";
  return text;
}

std::optional<BridgeState> ParseBridgeState(std::string_view text) {
  // A file cut short lacks its last line break.
  if (text.empty() || text.back() != '\n') return std::nullopt;
  // Only the one final break is cut, so a text ending "\n\n" leaves an empty last line, which is
  // neither exit nor port and is refused.
  const std::vector<std::string_view> lines = Lines(text.substr(0, text.size() - 1));
  // A state with no ports is just these two lines.
  if (lines.size() < 2 || lines[0] != kHeader || !lines[1].starts_with(kGeneration)) {
    return std::nullopt;
  }
  BridgeState state;
  if (!ParseNumber(lines[1].substr(kGeneration.size()), state.generation)) return std::nullopt;
  // Ports keep file order. A repeated COM number refuses the whole state rather than keeping one
  // of the two.
  std::set<int> seen;
  for (size_t i = 2; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (line == kExit) {
      state.exit = true;
      continue;
    }
    if (!line.starts_with(kPort)) return std::nullopt;
    std::optional<BridgePort> port = ParsePort(line.substr(kPort.size()));
    if (!port || !seen.insert(port->com).second) return std::nullopt;
    state.ports.push_back(std::move(*port));
  }
  return state;
}

std::string FormatApplied(uint64_t generation) {
  return Format("applied %llu\n", static_cast<unsigned long long>(generation));
}

std::optional<uint64_t> ParseApplied(std::string_view text) {
  // Exactly one closing break after the digits: "applied 3\n" gives 3, while "applied 3" or
  // "applied \n" give nullopt.
  if (!text.starts_with(kApplied) || !text.ends_with('\n')) return std::nullopt;
  uint64_t generation = 0;
  if (!ParseNumber(text.substr(kApplied.size(), text.size() - kApplied.size() - 1), generation)) {
    return std::nullopt;
  }
  return generation;
}

}  // namespace tandor::sim
