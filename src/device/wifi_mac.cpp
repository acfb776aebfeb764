/*
 * Writes and reads a device's Wi-Fi MAC address by the method `kind` selects. Kinds kSubsysCe to
 * kSubsysC8 use vendor DIAG subsystem requests sent in raw mode; every other kind in range is an
 * NV item number used with ReadNvItem and WriteNvItem. For a write, kNvOrCommand tries the 0xCE
 * command first and falls back to the NV item when the device answers Bad command, recording this
 * in `use_command`. Callers pass addresses as 12 uppercase hex characters; the link carries 6
 * bytes.
 */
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
using diag::kSubsystem;

// The vendor subsystems of the MAC methods: kind 0 writes through one and reads through the next.
constexpr uint8_t kCeWriteSubsys = 0xCE;
constexpr uint8_t kCeReadSubsys = 0xCF;
constexpr uint8_t kFaSubsys = 0xFA;
constexpr uint8_t kD3Subsys = 0xD3;
constexpr uint8_t kC8Subsys = 0xC8;

constexpr int kMacAttempts = 3;
constexpr uint32_t kMacTimeoutMs = 3000;
constexpr std::string_view kWriteFailed = "cannot write mac, since %s";
constexpr std::string_view kReadFailed = "cannot read mac, since %s";

// Kinds other than the vendor methods name an NV item, whose number is 16 bits: a kind outside
// that range would be cut to some other item.
bool IsMacKind(int kind) {
  return kind >= 0 && kind <= kLastMacKind;
}

int RefuseKind(CPacket& packet, std::string_view message_template, int kind) {
  return RefuseWith(packet, message_template, Format("%d is no Wi-Fi MAC method", kind));
}

// Lowercase and other characters count as 0, so "aa" parses as 0x00. WellFormedMacText is the
// check that rejects such text.
uint8_t Nibble(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
  return 0;
}

// Lays out head, the six address bytes, then tail, the layout every vendor MAC write request
// shares.
std::vector<uint8_t> Join(std::initializer_list<uint8_t> head, const MacAddress& mac,
                          std::initializer_list<uint8_t> tail = {}) {
  std::vector<uint8_t> body(head);
  body.insert(body.end(), mac.begin(), mac.end());
  body.insert(body.end(), tail.begin(), tail.end());
  return body;
}

// The address fills the first six bytes of a zeroed NV data block. With `reversed` it is stored
// last byte first, which ReadNvMac undoes for kNvReversed.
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

// kBadCommand is kept apart from kRejected so WriteWifiMac falls back to the NV item only when the
// device lacks the command.
enum class CommandWrite { kDone, kRejected, kBadCommand };

// The reason of a MAC reply whose status bytes refuse the request.
constexpr std::string_view kTextNotAccepted = "the Phone did not accept the request";

// The kind 0 command; a device without it answers with the DIAG error reply "Bad command".
CommandWrite WriteWithSubsysCe(CPacket& packet, const MacAddress& mac) {
  if (RawExchange(packet, Join({kSubsystem, kCeWriteSubsys, 0x00, 0x00, kMacBytes}, mac),
                  kMacAttempts, kMacTimeoutMs) != 1) {
    packet.WrapLastError(kWriteFailed);
    return CommandWrite::kRejected;
  }
  const auto reply = ReplyBody(packet);
  // This test comes before the echo test because the Bad command reply starts with its own code,
  // not the request's.
  if (!reply.empty() && reply[0] == diag::kBadCommand) return CommandWrite::kBadCommand;
  // An exchange failure and a refusal both return kRejected; only the error text differs.
  const bool accepted = Echoes(reply, {kSubsystem, kCeWriteSubsys}) && ZeroAt(reply, 2) &&
                        ZeroAt(reply, 3) && ZeroAt(reply, 4);
  if (!accepted) RefuseWith(packet, kWriteFailed, kTextNotAccepted);
  return accepted ? CommandWrite::kDone : CommandWrite::kRejected;
}

// The vendor write of kinds 1 to 3: the request and the reply test of each.
int WriteWithSubsys(CPacket& packet, int kind, const MacAddress& mac) {
  std::vector<uint8_t> body;
  if (kind == kSubsysFa) body = Join({kSubsystem, kFaSubsys, 0x06, 0x00, 0x00}, mac);
  if (kind == kSubsysD3) body = Join({kSubsystem, kD3Subsys, 0x01, 0x00}, mac, {0x00});
  if (kind == kSubsysC8) body = Join({kSubsystem, kC8Subsys, 0x02, 0x00}, mac);
  if (RawExchange(packet, body, kMacAttempts, kMacTimeoutMs) != 1) {
    return FailWith(packet, kWriteFailed);
  }
  const auto reply = ReplyBody(packet);
  bool accepted = false;
  switch (kind) {
    case kSubsysFa:
      // The FA reply is accepted on its bytes 3 and 4 alone, with no echo check.
      accepted = ZeroAt(reply, 3) && ZeroAt(reply, 4);
      break;
    case kSubsysD3:
      // The D3 status sits at byte 10, the position of the request's trailing zero byte.
      accepted = Echoes(reply, {kSubsystem, kD3Subsys}) && ZeroAt(reply, 10);
      break;
    default:
      accepted = Echoes(reply, {kSubsystem, kC8Subsys}) && ZeroAt(reply, 4);
      break;
  }
  return accepted ? 1 : RefuseWith(packet, kWriteFailed, kTextNotAccepted);
}

// One read method: the request, the prefix the reply must start with, the reply bytes that must be
// zero, and where the six address bytes start.
struct MacRead {
  std::vector<uint8_t> request;
  std::vector<uint8_t> echo;
  std::vector<size_t> zero_bytes;
  size_t mac_offset;
};

MacRead ReadCommandOf(int kind) {
  switch (kind) {
    case kSubsysCe:
      return {.request = {kSubsystem, kCeReadSubsys, 0x00, 0x01},
              .echo = {kSubsystem, kCeReadSubsys, 0x00, 0x01},
              .zero_bytes = {4},
              .mac_offset = 5};
    case kSubsysFa:
      return {.request = {kSubsystem, kFaSubsys, 0x05, 0x00},
              .echo = {kSubsystem, kFaSubsys, 0x05},
              .zero_bytes = {3, 4},
              .mac_offset = 5};
    case kSubsysD3:
      // The D3 read sends 11 bytes, the same length as its write, and takes the address from bytes
      // 4 to 9.
      return {.request = {kSubsystem, kD3Subsys, 0, 0, 0, 0, 0, 0, 0, 0, 0},
              .echo = {kSubsystem, kD3Subsys},
              .zero_bytes = {10},
              .mac_offset = 4};
    default:
      return {.request = {kSubsystem, kC8Subsys, 0x01, 0x00},
              .echo = {kSubsystem, kC8Subsys},
              .zero_bytes = {4},
              .mac_offset = 5};
  }
}

int ReadWithSubsys(CPacket& packet, int kind, MacAddress& mac) {
  const MacRead command = ReadCommandOf(kind);
  if (RawExchange(packet, command.request, kMacAttempts, kMacTimeoutMs) != 1) {
    return FailWith(packet, kReadFailed);
  }
  const auto reply = ReplyBody(packet);
  if (!Echoes(reply, command.echo)) return RefuseWith(packet, kReadFailed, kTextNotTheEcho);
  // Example: the CE read needs at least 11 bytes, with the address at bytes 5 to 10.
  if (reply.size() < command.mac_offset + kMacBytes) {
    return RefuseWith(packet, kReadFailed, kTextReplyFailed);
  }
  for (size_t index : command.zero_bytes) {
    if (!ZeroAt(reply, index)) return RefuseWith(packet, kReadFailed, kTextNotAccepted);
  }
  std::copy_n(reply.begin() + static_cast<std::ptrdiff_t>(command.mac_offset), kMacBytes,
              mac.begin());
  return 1;
}

int ReadNvMac(CPacket& packet, int item, MacAddress& mac) {
  std::array<uint8_t, diag::kNvDataSize> data{};
  uint16_t status = 0;
  if (ReadNvItem(packet, static_cast<uint16_t>(item), data, status) != 1) return 0;
  // Only kNvReversed reverses the bytes, matching the reversed write of that kind.
  if (item == kNvReversed) {
    std::reverse_copy(data.begin(), data.begin() + kMacBytes, mac.begin());
  } else {
    std::copy_n(data.begin(), kMacBytes, mac.begin());
  }
  return 1;
}

}  // namespace

// Reads two characters per byte; missing characters count as '0' and extra ones are ignored.
// Example: "0A1B" gives 0A 1B 00 00 00 00.
MacAddress ParseMacText(std::string_view text) {
  MacAddress mac{};
  for (size_t i = 0; i < kMacBytes; ++i) {
    const char high = 2 * i < text.size() ? text[2 * i] : '0';
    const char low = 2 * i + 1 < text.size() ? text[2 * i + 1] : '0';
    mac[i] = static_cast<uint8_t>(Nibble(high) << 4 | Nibble(low));
  }
  return mac;
}

// Writes 12 characters and a terminator at index 12, so kMacTextSize must be at least 13.
void FormatMacText(const MacAddress& mac, std::span<char, kMacTextSize> text) {
  const std::string formatted =
      Format("%02X%02X%02X%02X%02X%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
  std::copy(formatted.begin(), formatted.end(), text.begin());
  text[formatted.size()] = '\0';
}

bool WellFormedMacText(std::string_view text) {
  return text.size() == 2 * kMacBytes && std::ranges::all_of(text, [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
         });
}

// use_command is both input and output. For kNvOrCommand a 0 skips the command, and a Bad command
// reply sets it to 0 for later calls. For kSubsysCe a Bad command reply also clears it but returns
// 0.
int WriteWifiMac(CPacket& packet, std::string_view mac_text, uint8_t& use_command, int kind) {
  if (!IsMacKind(kind)) return RefuseKind(packet, kWriteFailed, kind);
  const MacAddress mac = ParseMacText(mac_text);
  switch (kind) {
    case kSubsysCe:
    case kNvOrCommand: {
      // break leads to the plain NV write at the end of the function.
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
  if (!IsMacKind(kind)) return RefuseKind(packet, kReadFailed, kind);
  MacAddress mac{};
  int result = 0;
  // On the vendor path a failed read leaves the caller an empty text; a failed NV read leaves
  // `text` untouched.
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
