#include "cli/port_choice.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "link/port_discovery.h"
#include "platform/text_format.h"

namespace tandor::cli {

namespace {

constexpr char kComPrefix[] = "COM";

bool StartsWithCom(const std::string& text) {
  if (text.size() < 3) return false;
  for (size_t i = 0; i < 3; ++i) {
    if (std::toupper(static_cast<unsigned char>(text[i])) != kComPrefix[i]) return false;
  }
  return true;
}

// Digits only, 1 to kHighestComNumber; 0 otherwise. Counting stops as soon as the number is too
// large, so a long run of digits can never wrap into a small one.
int ComNumber(const std::string& digits) {
  if (digits.empty() || digits.front() == '0') return 0;
  int number = 0;
  for (const char c : digits) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return 0;
    number = number * 10 + (c - '0');
    if (number > kHighestComNumber) return 0;
  }
  return number;
}

bool SameFile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  std::error_code error;
  return std::filesystem::equivalent(a, b, error) && !error;
}

}  // namespace

std::optional<PortChoice> ParsePortChoice(const std::string& text) {
  if (text.empty()) return std::nullopt;
  // "COM7" is a port number; a path that merely starts so ("./COM7") has a separator in front.
  if (StartsWithCom(text)) {
    const int com = ComNumber(text.substr(3));
    if (com == 0) return std::nullopt;
    return PortChoice{.com = com, .path = {}};
  }
  return PortChoice{.com = 0, .path = text};
}

std::string PortChoiceError(const std::string& text) {
  return Format("%s is no port: give COM1 to COM%d, or a device path such as /dev/ttyUSB0",
                text.c_str(), kHighestComNumber);
}

std::optional<PortInfo> FindChosenPort(const std::vector<PortInfo>& ports,
                                       const PortChoice& choice) {
  std::optional<PortInfo> stale;
  for (const PortInfo& port : ports) {
    const bool named = choice.com != 0
                           ? ComNumberSuffix(port.name) == choice.com
                           : !port.device_path.empty() && SameFile(port.device_path, choice.path);
    if (!named) continue;
    if (IsLivePort(port)) return port;
    if (!stale) stale = port;
  }
  return stale;
}

bool ChosenPortList::Enumerate(std::vector<PortInfo>& ports) {
  if (!ports_.Enumerate(ports)) return false;
  const std::optional<PortInfo> chosen = FindChosenPort(ports, choice_);
  if (!chosen) return true;
  // No other port of the device beside the chosen one; a stale entry in its place is passed over
  // by the search, which then finds nothing rather than another device.
  std::erase_if(ports, [](const PortInfo& port) { return IsDeviceName(port.name); });
  ports.insert(ports.begin(), *chosen);
  return true;
}

}  // namespace tandor::cli
