#include "app/port_claims.h"

#include <algorithm>
#include <cctype>

namespace tandor {

namespace {

std::string Upper(std::string text) {
  for (char& c : text)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The two kinds of port a device shows: its firmware's diagnostic port, and the port of its boot
// downloader and flash programmer (the same number: both are the 9008 interface).
constexpr int kNormalKind = 1;
constexpr int kDownloadKind = 2;

int KindOf(const std::string& name) {
  const std::string upper = Upper(name);
  const bool download =
      upper.find("QDLOADER") != std::string::npos || upper.find("9008") != std::string::npos;
  return download ? kDownloadKind : kNormalKind;
}

}  // namespace

std::set<int32_t> DevicePortNumbers(const std::vector<PortInfo>& ports) {
  std::set<int32_t> numbers;
  for (const PortInfo& port : ports) {
    const int com = ComNumberSuffix(port.name);
    if (com > 0 && IsDevicePortName(port.name)) numbers.insert(com);
  }
  return numbers;
}

bool IsDevicePortName(const std::string& name) {
  // The rule of the single-device search: "Diag" as written, "QDLOADER" in any case.
  return name.find("Diag") != std::string::npos ||
         Upper(name).find("QDLOADER") != std::string::npos;
}

bool PortClaims::Claim(int32_t com, int owner) {
  std::lock_guard guard(lock_);
  const auto [it, inserted] = owners_.emplace(com, Owned{owner, 0});
  return inserted || it->second.owner == owner;
}

void PortClaims::Release(int owner) {
  std::lock_guard guard(lock_);
  std::erase_if(owners_, [owner](const auto& entry) { return entry.second.owner == owner; });
}

std::optional<int> PortClaims::OwnerOf(int32_t com) const {
  std::lock_guard guard(lock_);
  const auto it = owners_.find(com);
  if (it == owners_.end()) return std::nullopt;
  return it->second.owner;
}

std::vector<int32_t> PortClaims::PortsOf(int owner) const {
  std::lock_guard guard(lock_);
  std::vector<int32_t> ports;
  for (const auto& [com, owned] : owners_) {
    if (owned.owner == owner) ports.push_back(com);
  }
  return ports;
}

bool PortClaims::OwnerAway(int owner, const std::set<int32_t>& present) const {
  bool holds_any = false;
  for (const auto& [com, owned] : owners_) {
    if (owned.owner != owner) continue;
    holds_any = true;
    if (present.contains(com)) return false;
  }
  return holds_any;
}

bool PortClaims::AnyOwnerAway(const std::vector<PortInfo>& present) const {
  const std::set<int32_t> numbers = DevicePortNumbers(present);
  std::lock_guard guard(lock_);
  std::set<int> owners;
  for (const auto& entry : owners_)
    owners.insert(entry.second.owner);
  return std::ranges::any_of(owners, [&](int owner) { return OwnerAway(owner, numbers); });
}

std::vector<PortInfo> PortClaims::Filter(const std::vector<PortInfo>& all, int owner) {
  const std::set<int32_t> present = DevicePortNumbers(all);
  std::lock_guard guard(lock_);
  std::vector<PortInfo> seen;
  std::vector<const PortInfo*> unowned;
  for (const PortInfo& port : all) {
    const auto it = owners_.find(ComNumberSuffix(port.name));
    if (it != owners_.end() && IsDevicePortName(port.name)) it->second.kind = KindOf(port.name);
  }
  // The kinds of port the owner knows already: it looks for a new one only of a kind it lacks.
  std::set<int> known;
  for (const auto& [com, owned] : owners_) {
    if (owned.owner == owner) known.insert(owned.kind);
  }
  // A number the owner holds but has not seen yet (a port an earlier run noted for the device)
  // stands for the kind it lacks.
  if (known.contains(0)) known.insert({kNormalKind, kDownloadKind});
  for (const PortInfo& port : all) {
    const int com = ComNumberSuffix(port.name);
    if (com <= 0 || !IsDevicePortName(port.name)) {
      seen.push_back(port);
      continue;
    }
    const auto it = owners_.find(com);
    if (it == owners_.end()) {
      if (!known.contains(KindOf(port.name))) unowned.push_back(&port);
    } else if (it->second.owner == owner) {
      seen.push_back(port);
    }
  }
  // Only a device that is off the bus is looking for the port it comes back on.
  if (unowned.size() == 1 && OwnerAway(owner, present)) {
    owners_.emplace(ComNumberSuffix(unowned.front()->name),
                    Owned{owner, KindOf(unowned.front()->name)});
    seen.push_back(*unowned.front());
  }
  return seen;
}

bool ClaimedPortList::Enumerate(std::vector<PortInfo>& ports) {
  std::vector<PortInfo> all;
  const bool listed = ports_.Enumerate(all);
  ports = claims_.Filter(all, owner_);
  return listed;
}

}  // namespace tandor
