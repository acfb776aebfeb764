#include "link/crc16.h"

#include <array>

namespace tandor {
namespace {

constexpr uint16_t kReflectedPolynomial = 0x8408;

constexpr std::array<uint16_t, 256> MakeTable() {
  std::array<uint16_t, 256> table{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    uint16_t value = static_cast<uint16_t>(byte);
    for (int bit = 0; bit < 8; ++bit) {
      value = (value & 1) != 0 ? static_cast<uint16_t>((value >> 1) ^ kReflectedPolynomial)
                               : static_cast<uint16_t>(value >> 1);
    }
    table[byte] = value;
  }
  return table;
}

constexpr std::array<uint16_t, 256> kTable = MakeTable();
static_assert(kTable[1] == 0x1189);

}  // namespace

uint16_t Crc16Update(uint16_t crc, std::span<const uint8_t> bytes) {
  for (uint8_t byte : bytes) {
    crc = static_cast<uint16_t>((crc >> 8) ^ kTable[(crc ^ byte) & 0xFF]);
  }
  return crc;
}

}  // namespace tandor
