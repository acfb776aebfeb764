// The device side of DIAG in normal firmware: identity, versions, NV items, mode changes and the
// subsystem commands (EFS2 and vendor). Anything it does not know gets the error reply 0x13
// followed by the request; an NV request of the wrong size gets 0x15.
#pragma once

#include <span>

#include "device_io.h"
#include "device_state.h"
#include "efs2_handler.h"
#include "fault_plan.h"
#include "vendor_handler.h"

namespace tandor::sim {

class DiagHandler {
 public:
  DiagHandler(DeviceState& state, DeviceIo& io, const FaultPlan& faults)
      : state_(state), io_(io), faults_(faults), efs2_(state), vendor_(state, io, faults) {}

  // Handles one request body (CRC already checked and removed).
  void Handle(std::span<const uint8_t> request);
  // The firmware boots: the next NV write is the first of this boot.
  void Reset() { nv_written_ = false; }

 private:
  void NvRead(std::span<const uint8_t> request);
  void NvWrite(std::span<const uint8_t> request);
  Bytes VersionReply() const;
  void Subsystem(std::span<const uint8_t> request);
  void BadCommand(std::span<const uint8_t> request);
  // An error reply: the code (0x13 bad command, 0x15 bad length), then the request's start.
  void ErrorReply(uint8_t code, std::span<const uint8_t> request);

  DeviceState& state_;
  DeviceIo& io_;
  const FaultPlan& faults_;
  Efs2Handler efs2_;
  VendorHandler vendor_;
  bool nv_written_ = false;
};

}  // namespace tandor::sim
