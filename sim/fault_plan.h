// Faults chosen for one run of the simulated device. Phases are the names the device writes into
// its phase log ("normal", "boot-downloader", "programmer", "open:SBL1", "image:EFS2", ...); steps
// name a single exchange inside a phase ("nv-write:2845") and are not logged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tandor::sim {

// One block of a raw transfer into a partition, counted from 0: a 128 KiB block of CHECKSUMDL or a
// 32 MiB chunk of HIGHSPEED_MDM.
struct RawBlock {
  std::string partition;
  uint32_t block = 0;

  bool operator==(const RawBlock&) const = default;
};

// How the device-side NV backup job (0xF0) ends when it fails: the state of its last poll and the
// two values the poll reply carries. Values left out are filled in as the device would: the first
// id named (states 1 and 3), one item fewer than named (state 2), error value 4 (state 3).
struct NvJobFailure {
  uint8_t state = 0;
  std::optional<uint32_t> value1;
  std::optional<uint32_t> value2;
};

struct FaultPlan {
  // The first reply sent in this phase (or step) carries a wrong CRC / is not sent at all.
  std::optional<std::string> corrupt_crc_in;
  std::optional<std::string> drop_reply_in;
  // From the moment the device enters this phase it answers nothing more.
  std::optional<std::string> silent_from;
  // The n-th DMSS block write (1 = the first) is answered with a NAK.
  uint32_t nak_dmss_write = 0;
  // The raw block `checksum_block` of partition `checksum_partition` is reported as mismatching
  // the first `checksum_wrong_times` times it arrives in the run; later it is accepted (so a
  // second run that writes the partition again gets through).
  std::optional<std::string> checksum_partition;
  uint32_t checksum_block = 0;
  uint32_t checksum_wrong_times = 0;
  // The first time this block arrives, the checksum reply carries `checksum_status` as its status
  // byte instead of 0 (1: refused outright); the block is not kept and the device asks for it
  // again.
  std::optional<RawBlock> checksum_status_block;
  uint8_t checksum_status = 1;
  // The first time this block is accepted no address report follows it.
  std::optional<RawBlock> no_address_block;
  // The first time this block is accepted its address reports name the block's start, as if
  // nothing of it had been written.
  std::optional<RawBlock> wrong_address_block;
  // The first host write carrying bytes of this block is taken only in part (half of it), and the
  // next `short_write_times - 1` writes not at all: the host sees short write counts.
  std::optional<RawBlock> short_write_block;
  uint32_t short_write_times = 0;
  // Writes of this NV item are refused with NV status 4 ("Command failed").
  std::optional<uint16_t> refuse_nv_write;
  // Every device-side NV backup job ends in this failure; the device keeps no copy of its items.
  std::optional<NvJobFailure> nv_backup_failure;
  // In this phase, once `disconnect_after_bytes` bytes arrived (0: at once), the device drops off
  // the bus as after a power cut and comes back in the boot downloader.
  std::optional<std::string> disconnect_in;
  uint64_t disconnect_after_bytes = 0;
  // From the moment the device enters this phase every reply leaves in two pieces a moment apart,
  // as a reply that spans two USB packets arrives: the host's reads must put it together.
  std::optional<std::string> split_replies_from;
};

// Adds one fault given as text to `plan`:
//   corrupt-crc=PHASE  drop-reply=PHASE  silent-from=PHASE  nak-dmss-write=N
//   checksum-wrong=PARTITION:BLOCK:TIMES  checksum-status=PARTITION:BLOCK:STATUS
//   no-address=PARTITION:BLOCK  wrong-address=PARTITION:BLOCK  short-write=PARTITION:BLOCK:TIMES
//   refuse-nv-write=ID  nv-backup-fails=STATE[:VALUE1[:VALUE2]]  disconnect=PHASE[:BYTES]
//   split-replies=PHASE
// false (and `plan` unchanged) for text that names no fault or carries a bad number.
bool AddFault(FaultPlan& plan, const std::string& text);

}  // namespace tandor::sim
