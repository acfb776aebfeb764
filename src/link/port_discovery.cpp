#include "link/port_discovery.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <vector>

namespace tandor {

namespace {

constexpr char kDiagMarker[] = "Diag";
constexpr char kDownloadMarker[] = "QDLOADER";
// How many Diag ports the presence test keeps; slots it does not fill count as COM 0.
constexpr size_t kPresenceSlots = 32;

bool IsDiagName(const std::string& name) {
  return name.find(kDiagMarker) != std::string::npos;
}

bool IsDownloadName(const std::string& name) {
  std::string upper = name;
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return upper.find(kDownloadMarker) != std::string::npos;
}

// Decimal digits as the C library's text-to-integer conversion reads them: leading blanks and a
// sign, then digits up to the first other character. A value beyond kHighestComNumber, or below
// 0, names no port: -1, where the C conversion would have saturated to INT32_MAX and opened a
// port the name never meant.
int32_t DecimalValue(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
    ++i;
  const bool negative = i < text.size() && text[i] == '-';
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  int64_t value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > kHighestComNumber) return -1;
  }
  return negative && value != 0 ? -1 : static_cast<int32_t>(value);
}

// A port the search may take: a name of the device's, on a port that is still there.
bool Searchable(const PortInfo& info) {
  return IsLivePort(info) && ComNumberInName(info.name) >= 0;
}

}  // namespace

bool IsDeviceName(const std::string& name) {
  return IsDiagName(name) || IsDownloadName(name);
}

int32_t ComNumberInName(const std::string& name) {
  const size_t com = name.find("COM");
  const std::string tail = com == std::string::npos ? name : name.substr(com);
  const size_t close = tail.find(')');
  if (tail.empty() || close == std::string::npos) return -1;
  // Windows writes "(COMn)": what stands between "COM" and ")" is the number.
  const std::string digits = close >= 3 ? tail.substr(3, close - 3) : std::string();
  return DecimalValue(digits);
}

bool FindDiagPort(PortList& ports, int32_t& port) {
  std::vector<PortInfo> present;
  if (!ports.Enumerate(present)) return false;
  for (const PortInfo& info : present) {
    if (!IsDeviceName(info.name) || !Searchable(info)) continue;
    port = ComNumberInName(info.name);
    return true;
  }
  return false;
}

int32_t DiagPortAbsent(PortList& ports, int32_t com) {
  std::vector<PortInfo> present;
  if (!ports.Enumerate(present)) return 0;
  std::array<int32_t, kPresenceSlots> slots{};
  size_t used = 0;
  for (const PortInfo& info : present) {
    if (used == slots.size()) break;
    if (!IsDiagName(info.name) || !Searchable(info)) continue;
    slots[used++] = ComNumberInName(info.name);
  }
  return std::find(slots.begin(), slots.end(), com) == slots.end() ? 1 : 0;
}

}  // namespace tandor
