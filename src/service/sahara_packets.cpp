/*
 * Turns the raw bytes of Sahara packets into Hello, ReadData and EndImageTransfer records. Each
 * parser first passes the bytes through IsPacket, then reads its fields at fixed offsets. Any
 * mismatch gives std::nullopt.
 */
#include "service/sahara_packets.h"

#include "platform/byte_order.h"

namespace tandor::sahara {
namespace {

constexpr size_t kCommandOffset = 0;
constexpr size_t kLengthOffset = 4;
// HELLO: version, compatible version, maximum command length, mode.
constexpr size_t kHelloVersionOffset = 8;
constexpr size_t kHelloModeOffset = 20;
// READ_DATA and END_IMAGE_TX: the image id, then their own fields.
constexpr size_t kImageIdOffset = 8;
constexpr size_t kReadOffsetOffset = 12;
constexpr size_t kReadLengthOffset = 16;
constexpr size_t kEndStatusOffset = 12;

// The size test comes first, so the command and length loads at offsets 0 and 4 stay in range. The
// length word must equal the expected length exactly, but trailing bytes are accepted.
bool IsPacket(std::span<const uint8_t> bytes, uint32_t command, uint32_t length) {
  return bytes.size() >= length && LoadLe32(bytes, kCommandOffset) == command &&
         LoadLe32(bytes, kLengthOffset) == length;
}

}  // namespace

std::optional<Hello> ParseHello(std::span<const uint8_t> bytes) {
  if (!IsPacket(bytes, kHello, kHelloLength)) return std::nullopt;
  // Only version and mode are kept; the compatible version and the maximum command length are
  // skipped.
  return Hello{LoadLe32(bytes, kHelloVersionOffset), LoadLe32(bytes, kHelloModeOffset)};
}

std::optional<ReadData> ParseReadData(std::span<const uint8_t> bytes) {
  if (!IsPacket(bytes, kReadData, kReadDataLength)) return std::nullopt;
  return ReadData{LoadLe32(bytes, kImageIdOffset), LoadLe32(bytes, kReadOffsetOffset),
                  LoadLe32(bytes, kReadLengthOffset)};
}

std::optional<EndImageTransfer> ParseEndImageTransfer(std::span<const uint8_t> bytes) {
  if (!IsPacket(bytes, kEndImageTransfer, kEndImageTransferLength)) return std::nullopt;
  return EndImageTransfer{LoadLe32(bytes, kImageIdOffset), LoadLe32(bytes, kEndStatusOffset)};
}

}  // namespace tandor::sahara
