// Faults chosen for one run of the simulated device. Phases are the names the device writes into
// its phase log ("normal", "boot-downloader", "programmer", "open:SBL1", "image:EFS2", ...).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tandor::sim {

struct FaultPlan {
  // The first reply sent in this phase carries a wrong CRC / is not sent at all.
  std::optional<std::string> corrupt_crc_in;
  std::optional<std::string> drop_reply_in;
  // From the moment the device enters this phase it answers nothing more.
  std::optional<std::string> silent_from;
  // The n-th DMSS block write (1 = the first) is answered with a NAK.
  uint32_t nak_dmss_write = 0;
  // The raw block `checksum_block` of partition `checksum_partition` is reported as mismatching
  // this many times (1 or 2) before it is accepted.
  std::optional<std::string> checksum_partition;
  uint32_t checksum_block = 0;
  uint32_t checksum_wrong_times = 0;
  // Writes of this NV item are refused with NV status 4 ("Command failed").
  std::optional<uint16_t> refuse_nv_write;
  // In this phase, once `disconnect_after_bytes` bytes of image data arrived (0: at once), the
  // device drops off the bus as after a power cut and comes back in the boot downloader.
  std::optional<std::string> disconnect_in;
  uint64_t disconnect_after_bytes = 0;
};

// Adds one fault given as text to `plan`:
//   corrupt-crc=PHASE  drop-reply=PHASE  silent-from=PHASE  nak-dmss-write=N
//   checksum-wrong=PARTITION:BLOCK:TIMES  refuse-nv-write=ID  disconnect=PHASE[:BYTES]
// false (and `plan` unchanged) for text that names no fault or carries a bad number.
bool AddFault(FaultPlan& plan, const std::string& text);

}  // namespace tandor::sim
