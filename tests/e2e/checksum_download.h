// The host side of the CHECKSUMDL raw transfer (image method 4), driven from the command set's raw
// operations: the start request with the image length, then per 128 KiB block a ready handshake,
// the block and its additive checksum in one write, the checksum reply, and the wait for the
// device's address reports; finally the streaming close. A block reported as mismatching is sent
// again after a fresh handshake; a second mismatch of the same block ends the transfer.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "link/packet.h"

namespace tandor::testing {

inline constexpr uint32_t kChecksumBlockBytes = 0x20000;

// Sum modulo 2^32 of `block` read as little-endian 32-bit words, a final partial word taken
// zero-extended.
uint32_t AdditiveChecksum(std::span<const uint8_t> block);

struct ChecksumDownloadResult {
  bool written = false;
  // The message key of the failure, e.g. "ID_ERROR_CAL3"; empty on success.
  std::string failure;
  // Blocks the device asked for again after a checksum mismatch.
  int resends = 0;
};

// Writes `image` to the partition opened last. The caller has sent open-multi-image.
ChecksumDownloadResult ChecksumDownload(CPacket& packet, std::span<const uint8_t> image);

}  // namespace tandor::testing
