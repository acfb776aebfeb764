#include "device/wifi_mac.h"

#include <algorithm>
#include <vector>

#include "device/diag_codec.h"
#include "device/nv_items.h"
#include "device/raw_exchange.h"
#include "device/reply_body.h"
#include "platform/text_format.h"

namespace tandor {
namespace {

using namespace mac_kind;

constexpr int kMacTries = 3;
constexpr uint32_t kMacTimeoutMs = 3000;
constexpr std::string_view kWriteFailed = "cannot write mac, since %s";
constexpr std::string_view kReadFailed = "cannot read mac, since %s";

uint8_t Nibble(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
  return 0;
}

std::vector<uint8_t> Join(std::initializer_list<uint8_t> head, const MacAddress& mac,
                          std::initializer_list<uint8_t> tail = {}) {
  std::vector<uint8_t> body(head);
  body.insert(body.end(), mac.begin(), mac.end());
  body.insert(body.end(), tail.begin(), tail.end());
  return body;
}

int WriteNvMac(CPacket& packet, int item, const MacAddress& mac, bool reversed) {
  std::array<uint8_t, diag::kNvDataSize> data{};
  if (reversed) {
    std::reverse_copy(mac.begin(), mac.end(), data.begin());
  } else {
    std::copy(mac.begin(), mac.end(), data.begin());
  }
  uint16_t status = 0;
  return WriteNvItem(packet, static_cast<uint16_t>(item), data, status);
}

enum class CommandWrite { kDone, kRejected, kBadCommand };

// The kind 0 command; a device without it answers with the DIAG error reply "Bad command".
CommandWrite WriteWithSubsysCe(CPacket& packet, const MacAddress& mac) {
  if (RawExchange(packet, Join({0x4B, 0xCE, 0x00, 0x00, 0x06}, mac), kMacTries, kMacTimeoutMs) !=
      1) {
    packet.WrapLastError(kWriteFailed);
    return CommandWrite::kRejected;
  }
  const auto reply = ReplyBody(packet);
  if (!reply.empty() && reply[0] == diag::kBadCommand) return CommandWrite::kBadCommand;
  const bool accepted =
      Echoes(reply, {0x4B, 0xCE}) && ZeroAt(reply, 2) && ZeroAt(reply, 3) && ZeroAt(reply, 4);
  return accepted ? CommandWrite::kDone : CommandWrite::kRejected;
}

// The vendor write of kinds 1 to 3: the request and the reply test of each.
int WriteWithSubsys(CPacket& packet, int kind, const MacAddress& mac) {
  std::vector<uint8_t> body;
  if (kind == kSubsysFa) body = Join({0x4B, 0xFA, 0x06, 0x00, 0x00}, mac);
  if (kind == kSubsysD3) body = Join({0x4B, 0xD3, 0x01, 0x00}, mac, {0x00});
  if (kind == kSubsysC8) body = Join({0x4B, 0xC8, 0x02, 0x00}, mac);
  if (RawExchange(packet, body, kMacTries, kMacTimeoutMs) != 1) {
    return FailWith(packet, kWriteFailed);
  }
  const auto reply = ReplyBody(packet);
  switch (kind) {
    case kSubsysFa:
      return ZeroAt(reply, 3) && ZeroAt(reply, 4) ? 1 : 0;
    case kSubsysD3:
      return Echoes(reply, {0x4B, 0xD3}) && ZeroAt(reply, 10) ? 1 : 0;
    default:
      return Echoes(reply, {0x4B, 0xC8}) && ZeroAt(reply, 4) ? 1 : 0;
  }
}

struct MacRead {
  std::vector<uint8_t> request;
  std::vector<uint8_t> echo;
  std::vector<size_t> zero_bytes;
  size_t mac_offset;
};

MacRead ReadCommandOf(int kind) {
  switch (kind) {
    case kSubsysCe:
      return {{0x4B, 0xCF, 0x00, 0x01}, {0x4B, 0xCF, 0x00, 0x01}, {4}, 5};
    case kSubsysFa:
      return {{0x4B, 0xFA, 0x05, 0x00}, {0x4B, 0xFA, 0x05}, {3, 4}, 5};
    case kSubsysD3:
      return {{0x4B, 0xD3, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0x4B, 0xD3}, {10}, 4};
    default:
      return {{0x4B, 0xC8, 0x01, 0x00}, {0x4B, 0xC8}, {4}, 5};
  }
}

int ReadWithSubsys(CPacket& packet, int kind, MacAddress& mac) {
  const MacRead command = ReadCommandOf(kind);
  if (RawExchange(packet, command.request, kMacTries, kMacTimeoutMs) != 1) {
    return FailWith(packet, kReadFailed);
  }
  const auto reply = ReplyBody(packet);
  if (!Echoes(reply, command.echo) || reply.size() < command.mac_offset + kMacBytes) return 0;
  for (size_t index : command.zero_bytes) {
    if (!ZeroAt(reply, index)) return 0;
  }
  std::copy_n(reply.begin() + static_cast<std::ptrdiff_t>(command.mac_offset), kMacBytes,
              mac.begin());
  return 1;
}

int ReadNvMac(CPacket& packet, int item, MacAddress& mac) {
  std::array<uint8_t, diag::kNvDataSize> data{};
  uint16_t status = 0;
  if (ReadNvItem(packet, static_cast<uint16_t>(item), data, status) != 1) return 0;
  if (item == kNvReversed) {
    std::reverse_copy(data.begin(), data.begin() + kMacBytes, mac.begin());
  } else {
    std::copy_n(data.begin(), kMacBytes, mac.begin());
  }
  return 1;
}

}  // namespace

MacAddress ParseMacText(std::string_view text) {
  MacAddress mac{};
  for (size_t i = 0; i < kMacBytes; ++i) {
    const char high = 2 * i < text.size() ? text[2 * i] : '0';
    const char low = 2 * i + 1 < text.size() ? text[2 * i + 1] : '0';
    mac[i] = static_cast<uint8_t>(Nibble(high) << 4 | Nibble(low));
  }
  return mac;
}

void FormatMacText(const MacAddress& mac, std::span<char, kMacTextSize> text) {
  const std::string formatted =
      Format("%02X%02X%02X%02X%02X%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
  std::copy(formatted.begin(), formatted.end(), text.begin());
  text[formatted.size()] = '\0';
}

int WriteWifiMac(CPacket& packet, std::string_view mac_text, uint8_t& use_command, int kind) {
  const MacAddress mac = ParseMacText(mac_text);
  switch (kind) {
    case kSubsysCe:
    case kNvOrCommand: {
      if (kind == kNvOrCommand && use_command == 0) break;
      const CommandWrite written = WriteWithSubsysCe(packet, mac);
      if (written == CommandWrite::kDone) return 1;
      if (written == CommandWrite::kBadCommand) use_command = 0;
      // Firmware without the command keeps the address in the NV item instead.
      if (kind == kNvOrCommand && written == CommandWrite::kBadCommand) break;
      return 0;
    }
    case kSubsysFa:
    case kSubsysD3:
    case kSubsysC8:
      return WriteWithSubsys(packet, kind, mac);
    case kNvReversed:
      return WriteNvMac(packet, kind, mac, true);
    default:
      break;
  }
  return WriteNvMac(packet, kind, mac, false);
}

int ReadWifiMac(CPacket& packet, int kind, std::span<char, kMacTextSize> text) {
  MacAddress mac{};
  int result = 0;
  if (kind >= kSubsysCe && kind <= kSubsysC8) {
    std::fill(text.begin(), text.end(), '\0');
    result = ReadWithSubsys(packet, kind, mac);
  } else {
    result = ReadNvMac(packet, kind, mac);
  }
  if (result == 1) FormatMacText(mac, text);
  return result;
}

}  // namespace tandor
