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

std::set<int32_t> PresentDevicePorts(const std::vector<PortInfo>& ports) {
  std::set<int32_t> present;
  for (const PortInfo& port : ports) {
    const int com = ComNumberSuffix(port.name);
    if (com > 0 && IsDevicePortName(port.name)) present.insert(com);
  }
  return present;
}

}  // namespace

bool IsDevicePortName(const std::string& name) {
  // The rule of the single-device search: "Diag" as written, "QDLOADER" in any case.
  return name.find("Diag") != std::string::npos ||
         Upper(name).find("QDLOADER") != std::string::npos;
}

bool PortClaims::Claim(int32_t com, int owner) {
  std::lock_guard guard(lock_);
  const auto [it, inserted] = owners_.emplace(com, owner);
  return inserted || it->second == owner;
}

void PortClaims::Release(int owner) {
  std::lock_guard guard(lock_);
  std::erase_if(owners_, [owner](const auto& entry) { return entry.second == owner; });
}

std::optional<int> PortClaims::OwnerOf(int32_t com) const {
  std::lock_guard guard(lock_);
  const auto it = owners_.find(com);
  if (it == owners_.end()) return std::nullopt;
  return it->second;
}

std::vector<int32_t> PortClaims::PortsOf(int owner) const {
  std::lock_guard guard(lock_);
  std::vector<int32_t> ports;
  for (const auto& [com, holder] : owners_) {
    if (holder == owner) ports.push_back(com);
  }
  return ports;
}

bool PortClaims::OwnerAway(int owner, const std::set<int32_t>& present) const {
  bool holds_any = false;
  for (const auto& [com, holder] : owners_) {
    if (holder != owner) continue;
    holds_any = true;
    if (present.contains(com)) return false;
  }
  return holds_any;
}

bool PortClaims::AnyOwnerAway(const std::vector<PortInfo>& present) const {
  const std::set<int32_t> numbers = PresentDevicePorts(present);
  std::lock_guard guard(lock_);
  std::set<int> owners;
  for (const auto& entry : owners_)
    owners.insert(entry.second);
  return std::ranges::any_of(owners, [&](int owner) { return OwnerAway(owner, numbers); });
}

std::vector<PortInfo> PortClaims::Filter(const std::vector<PortInfo>& all, int owner) {
  const std::set<int32_t> present = PresentDevicePorts(all);
  std::lock_guard guard(lock_);
  std::vector<PortInfo> seen;
  std::vector<const PortInfo*> unowned;
  for (const PortInfo& port : all) {
    const int com = ComNumberSuffix(port.name);
    if (com <= 0 || !IsDevicePortName(port.name)) {
      seen.push_back(port);
      continue;
    }
    const auto it = owners_.find(com);
    if (it == owners_.end()) {
      unowned.push_back(&port);
    } else if (it->second == owner) {
      seen.push_back(port);
    }
  }
  // Only a device that is off the bus is looking for the port it comes back on.
  if (unowned.size() == 1 && OwnerAway(owner, present)) {
    owners_.emplace(ComNumberSuffix(unowned.front()->name), owner);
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
