// Opening a channel's port and finding out how the device on it answers: its normal firmware
// (DIAG), the boot downloader (DMSS, or Sahara when configured) or a running flash programmer
// (streaming protocol). The answer goes into the service's per-channel flags, which choose the
// flow; for a device in normal mode the probe also reads its nine version strings.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "device/diag_codec.h"

namespace tandor {

class ChannelContext;

// The answer of ReadSoftwareVersions: nine zero-ended version strings of up to 30 ANSI
// characters, string k at byte 1 + 31 * k.
using VersionBlock = std::array<uint8_t, diag::kVersionRecordSize>;
// A version text of the channel holds at most this many UTF-16 units.
inline constexpr size_t kVersionTextMax = 30;

// Version string `slot` of `block` (as UTF-8; empty when the device left it so).
std::string VersionSlotText(const VersionBlock& block, size_t slot);

// Closes the channel's port if it is open and opens it again on COM `com`.
[[nodiscard]] bool InitPort(const ChannelContext& context, int com);
// InitPort for a step whose next command finds out whether the port opened.
void ReopenPort(const ChannelContext& context, int com);
// true when a device was found on the channel and `summary` composed (else `summary` is
// empty).
[[nodiscard]] bool ProbeChannel(const ChannelContext& context, int com, std::string& summary);
// Checks the device in the mode the channel's flags say; writes the mode texts into `block`.
[[nodiscard]] bool DetectPhoneMode(const ChannelContext& context, VersionBlock& block);

}  // namespace tandor
