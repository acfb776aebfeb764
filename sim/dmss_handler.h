// The device side of the DMSS boot download protocol: no-op, parameters, block writes into RAM and
// the (extended) go that starts the flash programmer written there.
#pragma once

#include <cstdint>
#include <map>
#include <span>

#include "device_io.h"
#include "device_state.h"
#include "fault_plan.h"

namespace tandor::sim {

class DmssHandler {
 public:
  DmssHandler(DeviceState& state, DeviceIo& io, const FaultPlan& faults)
      : state_(state), io_(io), faults_(faults) {}

  void Handle(std::span<const uint8_t> request);
  // The boot downloader starts with empty RAM.
  void Reset();

  uint64_t ram_bytes() const { return ram_bytes_; }

 private:
  void Write(std::span<const uint8_t> request);
  void Go(std::span<const uint8_t> request);
  void Nak(uint16_t reason);

  DeviceState& state_;
  DeviceIo& io_;
  const FaultPlan& faults_;
  std::map<uint32_t, uint32_t> ram_;  // written ranges: start address -> length
  uint64_t ram_bytes_ = 0;
  uint32_t writes_seen_ = 0;
};

}  // namespace tandor::sim
