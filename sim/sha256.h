// SHA-256 (FIPS 180-4), for the partition digests of the device dump.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace tandor::sim {

std::array<uint8_t, 32> Sha256(std::span<const uint8_t> data);
// The digest as 64 lower-case hexadecimal characters.
std::string Sha256Hex(std::span<const uint8_t> data);

}  // namespace tandor::sim
