// The Sahara packets the boot downloader sends: 32-bit little-endian words, raw on the port,
// without framing or CRC. Each parse checks the command word, the length word and that the
// received bytes hold every field it reads.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace tandor::sahara {

inline constexpr uint32_t kHello = 0x01;
inline constexpr uint32_t kReadData = 0x03;
inline constexpr uint32_t kEndImageTransfer = 0x04;

inline constexpr uint32_t kHelloLength = 0x30;
inline constexpr uint32_t kReadDataLength = 0x14;
inline constexpr uint32_t kEndImageTransferLength = 0x10;
inline constexpr uint32_t kProtocolVersion = 2;

// The image ids the loader asks for: the programmer when the hello announced an image transfer
// pending (mode 0), else the ordinary programmer image.
inline constexpr uint32_t kImagePendingId = 0x0D;
inline constexpr uint32_t kProgrammerImageId = 0x07;

struct Hello {
  uint32_t version = 0;
  uint32_t mode = 0;
};

struct ReadData {
  uint32_t image_id = 0;
  uint32_t offset = 0;
  uint32_t length = 0;
};

struct EndImageTransfer {
  uint32_t image_id = 0;
  uint32_t status = 0;  // 0: the image arrived whole
};

std::optional<Hello> ParseHello(std::span<const uint8_t> bytes);
std::optional<ReadData> ParseReadData(std::span<const uint8_t> bytes);
std::optional<EndImageTransfer> ParseEndImageTransfer(std::span<const uint8_t> bytes);

}  // namespace tandor::sahara
