/*
 * Writes an image by the checksum method in 128 KiB blocks. ChecksumDownload sends the start
 * request, then for each block waits for the ready reply, hands the block to SendBlock and checks
 * the device's checksum verdict. SendBlock appends the AdditiveChecksum of the block to it.
 * WaitForAddresses polls the device's address reports until one reaches the block's last byte. The
 * only state across blocks is the mismatch count and the result, which carries the first failure
 * key met.
 */
#include "checksum_download.h"

#include <algorithm>
#include <vector>

#include "device/streaming_commands.h"

namespace tandor::testing {
namespace {

// The start request's command byte; the reply byte below is awaited both as the per-block ready
// handshake and as the checksum verdict.
constexpr uint8_t kChecksumStart = 0x28;
constexpr uint8_t kChecksumReply = 0x29;
constexpr uint32_t kReplyWaitSeconds = 2;
// A block may mismatch once; a second mismatch of the same block ends the transfer.
constexpr int kMismatchLimit = 2;
constexpr uint32_t kShortWriteRetryMs = 100;
// With a 10 ms pause after each poll, 100 empty polls in a row give the device at least 1 s of
// clock time to report.
constexpr int kEmptyPollLimit = 100;
constexpr uint32_t kAddressPollMs = 10;

// The block and its checksum in one write after a purge; a short write is retried once for the
// rest.
bool SendBlock(CPacket& packet, std::span<const uint8_t> block) {
  std::vector<uint8_t> frame(block.begin(), block.end());
  const uint32_t sum = AdditiveChecksum(block);
  // The checksum goes least significant byte first: a sum of 0x11223344 appends 44 33 22 11.
  for (int shift = 0; shift < 32; shift += 8)
    frame.push_back(static_cast<uint8_t>(sum >> shift));
  // Purging before the write drops stale input, so the reply read next can only answer this block.
  packet.PortPurge(kPurgeAll);
  size_t written = packet.PortWrite(frame);
  if (written == frame.size()) return true;
  packet.clock().Pause(kShortWriteRetryMs);
  // The second write sends only the unwritten tail, and there is no third attempt.
  written += packet.PortWrite(std::span<const uint8_t>(frame).subspan(written));
  return written == frame.size();
}

// Polls the device's address reports until one reaches `last_address`; fails after 100 polls in a
// row without any report.
bool WaitForAddresses(CPacket& packet, int64_t last_address) {
  int64_t latest = 0;
  int empty_polls = 0;
  // A last_address of zero or less returns true without polling; otherwise only the newest address
  // of each report is compared.
  while (last_address > 0 && latest < last_address) {
    packet.ReadBufferedFrame();
    const auto addresses = packet.AckList();
    if (addresses.empty()) {
      if (++empty_polls >= kEmptyPollLimit) return false;
    } else {
      latest = addresses.back();
      empty_polls = 0;
    }
    packet.clock().Pause(kAddressPollMs);
  }
  return true;
}

}  // namespace

// Each step packs up to four bytes little-endian: bytes 01 02 03 04 05 give words 0x04030201 and
// 0x00000005, summing to 0x04030206. Unsigned overflow wraps the sum, and an empty block gives 0.
uint32_t AdditiveChecksum(std::span<const uint8_t> block) {
  uint32_t sum = 0;
  for (size_t at = 0; at < block.size(); at += 4) {
    uint32_t word = 0;
    for (size_t k = 0; k < 4 && at + k < block.size(); ++k)
      word |= uint32_t{block[at + k]} << (8 * k);
    sum += word;
  }
  return sum;
}

ChecksumDownloadResult ChecksumDownload(CPacket& packet, std::span<const uint8_t> image) {
  ChecksumDownloadResult result;
  const auto fail = [&](const char* key) {
    result.failure = key;
    return result;
  };
  if (!packet.SendStreamingNoWait(kChecksumStart, static_cast<uint32_t>(image.size())))
    return fail("ID_ERROR_HSDL");
  int mismatches = 0;
  for (size_t offset = 0; offset < image.size();) {
    // Only the last block can be short: a 0x30000-byte image goes as 0x20000 then 0x10000.
    const size_t length = std::min<size_t>(kChecksumBlockBytes, image.size() - offset);
    if (!packet.WaitForAckFrame(kChecksumReply)) return fail("ID_ERROR_HANDSHAKE");
    if (!SendBlock(packet, image.subspan(offset, length))) return fail("ID_ERROR_HSSENDDATA");
    ReplyCodeState state = ReplyCodeState::kNone;
    if (!packet.WaitForReplyCode(kReplyWaitSeconds, kChecksumReply, state))
      return fail("ID_ERROR_NORESPONSE");
    // Any state other than kFlagged counts as a mismatch; offset is not advanced, so the same
    // block is sent again after a new handshake.
    if (state != ReplyCodeState::kFlagged) {  // a checksum mismatch
      if (++mismatches >= kMismatchLimit) return fail("ID_ERROR_CAL3");
      ++result.resends;
      continue;
    }
    // The last byte of the block: a block of 0x20000 at offset 0 waits for address 0x1FFFF.
    if (!WaitForAddresses(packet, static_cast<int64_t>(offset + length) - 1))
      return fail("ID_ERROR_ADRESSRSP");
    // Resetting the count after an accepted block makes the limit apply to each block on its own.
    mismatches = 0;
    offset += length;
  }
  // An empty image sends only the start request and this close.
  if (!StreamingClose(packet)) return fail("HSDLmainFunc ClosePacket Fail");
  result.written = true;
  return result;
}

}  // namespace tandor::testing
