// The device side of the flash programmer: the framed streaming download protocol (hello,
// security mode, partition table, open multi-image, stream write, close, no-op, reset) and the two
// raw high-speed transfers that leave the framing for a byte stream guarded by a check value:
// CHECKSUMDL (0x28, 128 KiB blocks, 32-bit additive checksum, answered with 0x29) and
// HIGHSPEED_MDM (0x1D, 32 MiB chunks, CRC-16, answered with 0x1E).
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>

#include "device_framing.h"
#include "device_io.h"
#include "device_state.h"
#include "fault_plan.h"

namespace tandor::sim {

class StreamingHandler {
 public:
  StreamingHandler(DeviceState& state, DeviceIo& io, const FaultPlan& faults)
      : state_(state), io_(io), faults_(faults) {}

  // The programmer starts afresh (nothing opened, no transfer running).
  void Reset();
  // Bytes from the host: frames, or raw data while a high-speed transfer runs.
  void Receive(std::span<const uint8_t> bytes);

  const std::optional<std::string>& open_partition() const { return open_; }
  bool raw_transfer_running() const { return raw_.has_value(); }
  // The raw block whose bytes the device takes next; nullopt outside a raw transfer.
  std::optional<RawBlock> raw_block() const;
  // Partitions closed since the programmer started.
  const std::set<std::string>& closed() const { return closed_; }

 private:
  struct RawTransfer {
    uint8_t reply_code;    // 0x29 CHECKSUMDL, 0x1E HIGHSPEED_MDM
    uint32_t block_size;   // bytes per check value
    size_t trailer_bytes;  // 4 (additive checksum) or 2 (CRC-16)
    uint32_t total = 0;
    uint32_t offset = 0;  // start of the current block in the image
    uint32_t block_index = 0;
    Bytes buffer;  // the current block and its check value as they arrive
  };

  void HandleFrame(std::span<const uint8_t> body);
  void Hello(std::span<const uint8_t> body);
  void PartitionTable(std::span<const uint8_t> body);
  void Open(std::span<const uint8_t> body);
  void StreamWrite(std::span<const uint8_t> body);
  void Close();
  void StartRaw(std::span<const uint8_t> body, uint8_t reply_code, uint32_t block_size,
                size_t trailer_bytes);
  // Takes raw bytes of the current block; returns how many it took.
  size_t ReceiveRaw(std::span<const uint8_t> bytes);
  void FinishRawBlock();
  // Whether the fault plan makes the device refuse the block that just arrived whole (a forced
  // mismatch or another checksum status); the refusal is then sent.
  bool RefuseByFault(const RawBlock& here);
  void ReportAddresses(const RawBlock& here, uint32_t block_bytes);
  void SendReady();
  void Error(uint32_t code);
  // Puts `data` at `offset` of the open partition; flashing the EFS partition wipes the stores.
  void Store(uint32_t offset, std::span<const uint8_t> data);

  DeviceState& state_;
  DeviceIo& io_;
  const FaultPlan& faults_;
  RequestDeframer deframer_;
  bool hello_done_ = false;
  bool table_overridden_ = false;
  std::optional<std::string> open_;
  std::set<std::string> closed_;
  std::optional<RawTransfer> raw_;
  // Faults strike once per run, not once per programmer start.
  uint32_t mismatches_sent_ = 0;
  bool status_fault_used_ = false;
  bool no_address_used_ = false;
  bool wrong_address_used_ = false;
};

}  // namespace tandor::sim
