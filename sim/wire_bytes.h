// Byte helpers for the simulated device: reading request fields and writing reply fields in the
// byte orders of the device link (DIAG, streaming and Sahara little-endian; DMSS big-endian).
// Every read is bounds-checked: a field past the end of a request reads as absent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tandor::sim {

using Bytes = std::vector<uint8_t>;

inline std::optional<uint32_t> ReadLe(std::span<const uint8_t> bytes, size_t offset, size_t size) {
  if (offset > bytes.size() || bytes.size() - offset < size) return std::nullopt;
  if (size > 4) return std::nullopt;
  uint32_t value = 0;
  for (size_t i = 0; i < size; ++i)
    value |= static_cast<uint32_t>(bytes[offset + i]) << (8 * i);
  return value;
}

inline std::optional<uint32_t> ReadBe(std::span<const uint8_t> bytes, size_t offset, size_t size) {
  if (offset > bytes.size() || bytes.size() - offset < size) return std::nullopt;
  if (size > 4) return std::nullopt;
  uint32_t value = 0;
  for (size_t i = 0; i < size; ++i)
    value = (value << 8) | bytes[offset + i];
  return value;
}

// Byte i of `value` (0 = least significant); 0 beyond the fourth, so a field wider than 32 bits
// (or a run of zero fields written at once) comes out zero-extended.
inline uint8_t ByteOf(uint32_t value, size_t i) {
  return i < 4 ? static_cast<uint8_t>(value >> (8 * i)) : 0;
}

inline void PutLe(Bytes& out, uint32_t value, size_t size) {
  for (size_t i = 0; i < size; ++i)
    out.push_back(ByteOf(value, i));
}

inline void PutBe(Bytes& out, uint32_t value, size_t size) {
  for (size_t i = size; i-- > 0;)
    out.push_back(ByteOf(value, i));
}

inline void PutBytes(Bytes& out, std::span<const uint8_t> bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

// A zero-terminated text starting at `offset`; nullopt when no terminator follows inside `bytes`.
inline std::optional<std::string> ReadCString(std::span<const uint8_t> bytes, size_t offset) {
  for (size_t i = offset; i < bytes.size(); ++i) {
    if (bytes[i] == 0) return std::string(bytes.begin() + offset, bytes.begin() + i);
  }
  return std::nullopt;
}

// Text of exactly `size` bytes: cut or padded with zero bytes.
inline void PutFixedText(Bytes& out, const std::string& text, size_t size) {
  for (size_t i = 0; i < size; ++i)
    out.push_back(i < text.size() ? uint8_t(text[i]) : 0);
}

std::string HexEncode(std::span<const uint8_t> bytes);
// nullopt for an odd length or a character that is not a hexadecimal digit.
std::optional<Bytes> HexDecode(const std::string& text);

}  // namespace tandor::sim
