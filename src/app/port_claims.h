// Which device of a multi-device run owns which COM number. Every device's service looks at the
// ports through its own ClaimedPortList, which hides the ports of the other devices: a step that
// takes "the first device port in the list" (after a mode switch, a reset or a re-plug) can then
// only ever find its own device.
//
// A device learns the number it comes back on when it re-enumerates: while every port it owns is
// gone from the list and exactly one device port that nobody owns is present, that port becomes
// its own. With two such ports at once nobody takes either (the search goes on until one is
// claimed or its bound ends), so that a port is never handed to the wrong device on a guess. And a
// device looks only for a kind of port it has no number of yet (a device shows two: its
// firmware's diagnostic port and its download port), so that a device that knows both never takes
// another's port while it is away for its own reasons (the programmer's start, a reset).
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/port_list.h"

namespace tandor {

// Whether a port name is one of the device's (its diagnostic, download or programmer port).
bool IsDevicePortName(const std::string& name);

// The COM numbers of the device's ports among `ports`, each once.
std::set<int32_t> DevicePortNumbers(const std::vector<PortInfo>& ports);

class PortClaims {
 public:
  // `owner` owns `com` from now on. false: another owner has it. A number not yet seen in the list
  // stands for the kind of port the owner has no other number of.
  bool Claim(int32_t com, int owner);
  // Every number of `owner` is free again.
  void Release(int owner);
  std::optional<int> OwnerOf(int32_t com) const;
  // The numbers `owner` holds, in increasing order.
  std::vector<int32_t> PortsOf(int owner) const;
  // Whether some owner holds numbers of which none is in `present`: a device off the bus, whose
  // new port nobody else may take.
  bool AnyOwnerAway(const std::vector<PortInfo>& present) const;

  // The ports of `all` that `owner` may see: its own, the ports that are not the device's, and a
  // new port it takes as described above.
  std::vector<PortInfo> Filter(const std::vector<PortInfo>& all, int owner);

 private:
  struct Owned {
    int owner = 0;
    // Which kind of port the number was last seen as (its name): 0 unknown, 1 the firmware's
    // diagnostic port, 2 the download port.
    int kind = 0;
  };

  bool OwnerAway(int owner, const std::set<int32_t>& present) const;

  mutable std::mutex lock_;
  std::map<int32_t, Owned> owners_;
};

// A device's view of the present ports (see PortClaims).
class ClaimedPortList final : public PortList {
 public:
  ClaimedPortList(PortList& ports, PortClaims& claims, int owner)
      : ports_(ports), claims_(claims), owner_(owner) {}

  bool Enumerate(std::vector<PortInfo>& ports) override;

 private:
  PortList& ports_;
  PortClaims& claims_;
  int owner_;
};

}  // namespace tandor
