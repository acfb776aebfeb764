// Sahara, the boot downloader's protocol on devices that load their programmer by image id: packets
// of 32-bit little-endian words written raw on the port, without framing or CRC. Every packet
// starts with its command and its length in bytes. The device opens the conversation with a HELLO
// of its own, unasked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "device/byte_order.h"

namespace tandor {

namespace sahara {
inline constexpr size_t kCommandOffset = 0;
inline constexpr size_t kLengthOffset = 4;

// HELLO, device to host: command, length 0x30, version, compatible version, longest command the
// device takes, mode, reserved words.
inline constexpr uint32_t kHello = 0x01;
inline constexpr size_t kHelloVersionOffset = 8;
inline constexpr size_t kHelloModeOffset = 20;
// The only protocol version the tool speaks.
inline constexpr uint32_t kVersion = 2;
// Hello modes: 0 announces an image transfer pending (the loader then asks for image 13), 2 a
// loader that asks for the flash programmer (image 7).
inline constexpr uint32_t kModeImagePending = 0;
inline constexpr uint32_t kModeProgrammer = 2;
}  // namespace sahara

struct SaharaHello {
  uint32_t version = 0;
  uint32_t mode = 0;
};

// The HELLO at the start of `bytes`: nothing unless they start with the HELLO command and hold
// its fields up to the mode.
inline std::optional<SaharaHello> ParseSaharaHello(std::span<const uint8_t> bytes) {
  if (!FieldFits(bytes.size(), sahara::kHelloModeOffset, 4) ||
      LoadLe32(bytes, sahara::kCommandOffset) != sahara::kHello) {
    return std::nullopt;
  }
  return SaharaHello{LoadLe32(bytes, sahara::kHelloVersionOffset),
                     LoadLe32(bytes, sahara::kHelloModeOffset)};
}

}  // namespace tandor
