// PortList over SetupAPI: the present devices of the Ports setup class, each named by its friendly
// name, else its device description. Only string values (REG_SZ) count as names; a device with
// neither is left out.
#pragma once

#include "platform/port_list.h"

namespace tandor {

class SetupApiPortList final : public PortList {
 public:
  bool Enumerate(std::vector<PortInfo>& ports) override;
};

}  // namespace tandor
