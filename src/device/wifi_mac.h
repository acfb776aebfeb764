// The Wi-Fi MAC address: read and written through one of several vendor DIAG commands or an NV
// item, chosen by the "kind" the configuration names.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "link/packet.h"

namespace tandor {

inline constexpr size_t kMacBytes = 6;
inline constexpr size_t kMacTextSize = 2 * kMacBytes + 1;  // twelve characters and a zero

using MacAddress = std::array<uint8_t, kMacBytes>;

namespace mac_kind {
inline constexpr int kSubsysCe = 0;
inline constexpr int kSubsysFa = 1;
inline constexpr int kSubsysD3 = 2;
inline constexpr int kSubsysC8 = 3;
// NV item holding the address in reverse byte order.
inline constexpr int kNvReversed = 447;
// NV item that newer firmware replaces with the kind 0 command (see WriteWifiMac).
inline constexpr int kNvOrCommand = 4678;
// Any other kind names the NV item that holds the address; NV item numbers are 16 bits.
inline constexpr int kLastMacKind = 0xFFFF;
}  // namespace mac_kind

// Twelve characters, two per byte, first character most significant. Only 0-9 and A-F are
// understood; any other character, and any missing one, counts as 0.
MacAddress ParseMacText(std::string_view text);
// "%02X" per byte: twelve upper-case characters and a zero.
void FormatMacText(const MacAddress& mac, std::span<char, kMacTextSize> text);
// Whether `text` is an address as FormatMacText writes it (without the zero): exactly twelve
// upper-case hexadecimal digits. Anything else would put a made-up address on a device.
bool WellFormedMacText(std::string_view text);

// `use_command` (in/out): for kind 4678, whether to try the kind 0 command first; it is cleared
// when the device answers that command with "Bad command". Kind 0 clears it the same way. A kind
// outside 0 to 65535 fails without a request.
int WriteWifiMac(CPacket& packet, std::string_view mac_text, uint8_t& use_command, int kind);
int ReadWifiMac(CPacket& packet, int kind, std::span<char, kMacTextSize> text);

}  // namespace tandor
