// Little-endian field access for the frames and records of the device link (every protocol but
// DMSS keeps its fields least significant byte first, and the records hold DMSS fields that way
// too). Every access is given a span and an offset and checks that the field lies inside it, so a
// short reply or a record layout can never lead to a read or write past the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tandor {

inline bool FieldFits(size_t size, size_t offset, size_t width) {
  return offset <= size && size - offset >= width;
}

// Reads return 0 for a field that lies outside `bytes`; callers check the length first where a
// missing field matters.
inline uint16_t LoadLe16(std::span<const uint8_t> bytes, size_t offset) {
  if (!FieldFits(bytes.size(), offset, 2)) return 0;
  return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

inline uint32_t LoadLe32(std::span<const uint8_t> bytes, size_t offset) {
  if (!FieldFits(bytes.size(), offset, 4)) return 0;
  return static_cast<uint32_t>(bytes[offset]) | static_cast<uint32_t>(bytes[offset + 1]) << 8 |
         static_cast<uint32_t>(bytes[offset + 2]) << 16 |
         static_cast<uint32_t>(bytes[offset + 3]) << 24;
}

inline void StoreLe16(std::span<uint8_t> bytes, size_t offset, uint16_t value) {
  if (!FieldFits(bytes.size(), offset, 2)) return;
  bytes[offset] = static_cast<uint8_t>(value);
  bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

inline void StoreLe32(std::span<uint8_t> bytes, size_t offset, uint32_t value) {
  if (!FieldFits(bytes.size(), offset, 4)) return;
  for (size_t i = 0; i < 4; ++i)
    bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace tandor
