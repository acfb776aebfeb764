// The device side of the DIAG EFS2 subsystem (0x4B 0x13, and 0x3E for the alternate file system):
// stat, open, fstat, read, write sequence block, close, get item and put item on the device's
// EFS files. One file is open at a time, as descriptor 0.
#pragma once

#include <optional>
#include <span>

#include "device_state.h"
#include "wire_bytes.h"

namespace tandor::sim {

class Efs2Handler {
 public:
  explicit Efs2Handler(DeviceState& state) : state_(state) {}

  // The reply body, or nullopt for a subsystem command this device does not know (the caller
  // then answers with the DIAG error reply).
  std::optional<Bytes> Handle(std::span<const uint8_t> request);

 private:
  std::optional<Bytes> Stat(std::span<const uint8_t> request, size_t path_offset);
  Bytes StatFields(const EfsFile* file) const;
  std::optional<Bytes> Open(std::span<const uint8_t> request);
  std::optional<Bytes> Read(std::span<const uint8_t> request);
  std::optional<Bytes> Write(std::span<const uint8_t> request);
  std::optional<Bytes> GetItem(std::span<const uint8_t> request);
  std::optional<Bytes> PutItem(std::span<const uint8_t> request);
  EfsFile* OpenFile();

  DeviceState& state_;
  std::optional<std::string> open_path_;
};

}  // namespace tandor::sim
