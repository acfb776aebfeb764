#include "service/channel_probe.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>

#include "device/channel_command_table.h"
#include "device/diag_commands.h"
#include "device/streaming_commands.h"
#include "platform/byte_order.h"
#include "platform/code_page.h"
#include "platform/text_format.h"
#include "service/channel_context.h"
#include "service/sahara_packets.h"

namespace tandor {

namespace {

// The strings the mode detection writes its own texts into.
constexpr size_t kModeString = 1;
constexpr size_t kPresenceString = 8;
constexpr std::string_view kTextOldFirmware = "SW not support 0x39";
constexpr std::string_view kTextBootMode = "Phone in boot mode";
constexpr std::string_view kTextProgrammerMode = "Phone in armprg mode";
constexpr std::string_view kTextNoPhone = "No Phone...";

// Mode 0 of the Sahara hello announces an image transfer pending; mode 2 a loader waiting for the
// programmer.
constexpr uint32_t kSaharaModeImagePending = 0;
constexpr uint32_t kSaharaModeProgrammer = 2;

std::span<uint8_t, diag::kVersionSlotSize> VersionString(VersionBlock& block, size_t k) {
  return std::span(block)
      .subspan(diag::kVersionSlotOffset + k * diag::kVersionSlotSize)
      .first<diag::kVersionSlotSize>();
}

// Writes `text` into string k, cut so that its terminating zero stays inside the string.
void WriteVersionString(VersionBlock& block, size_t k, std::string_view text) {
  const auto slot = VersionString(block, k);
  std::fill(slot.begin(), slot.end(), 0);
  std::copy_n(text.begin(), std::min(text.size(), slot.size() - 1), slot.begin());
}

// String k as UTF-8 (the device writes it in the ANSI code page).
std::string VersionText(VersionBlock& block, size_t k) {
  const auto slot = VersionString(block, k);
  const char* text = reinterpret_cast<const char*>(slot.data());
  return AnsiToUtf8(std::string_view(text, strnlen(text, slot.size())));
}

bool StreamingHelloAnswers(CPacket& packet) {
  std::array<uint8_t, CPacket::kHelloAreaSize> hello{};
  size_t length = 0;
  return StreamingHello(packet, hello, length) == 1;
}

// The normal firmware answers the version query; firmware too old for it still gives its ESN.
bool ReadVersionsOrEsn(CPacket& packet, VersionBlock& block) {
  if (ReadSoftwareVersions(packet, block) == 1) return true;
  uint32_t esn = 0;
  if (ReadEsn(packet, esn) != 1) return false;
  WriteVersionString(block, kModeString, kTextOldFirmware);
  return true;
}

// A device in Sahara sends its hello unasked as soon as the port is open.
bool SaharaHelloTest(const ChannelContext& context) {
  CPacket& packet = context.packet();
  packet.ClearRequest();
  if (packet.ReadRawWithTimeout() != 1) return false;
  const auto hello = sahara::ParseHello(packet.Response());
  if (!hello || hello->version != sahara::kProtocolVersion) return false;
  const bool image_pending = hello->mode == kSaharaModeImagePending;
  if (!image_pending && hello->mode != kSaharaModeProgrammer) return false;
  context.SetModes(true, false);
  context.SetSaharaImagePending(image_pending);
  return true;
}

// A Sahara configuration's device that sent no hello: its normal firmware or a running programmer.
bool SaharaFallbackTest(const ChannelContext& context) {
  CPacket& packet = context.packet();
  VersionBlock block{};
  uint32_t esn = 0;
  if (ReadSoftwareVersions(packet, block) == 1 || ReadEsn(packet, esn) == 1) {
    context.SetModes(false, false);
    return true;
  }
  if (StreamingHelloAnswers(packet)) {
    context.SetModes(false, true);
    return true;
  }
  return false;
}

// The first look at a DMSS configuration's device: normal firmware, old firmware, boot
// downloader, running programmer, in that order.
void ClassifyDmssDevice(const ChannelContext& context, VersionBlock& block) {
  CPacket& packet = context.packet();
  if (ReadVersionsOrEsn(packet, block)) {
    context.SetModes(false, false);
  } else if (RunChannelCommand(packet, channel_command::kDmssNop) == 1) {
    context.SetModes(true, false);
  } else if (StreamingHelloAnswers(packet)) {
    context.SetModes(false, true);
  } else {
    context.SetModes(false, false);
    RunChannelCommand(packet, channel_command::kDiagStatusPing);
  }
}

// Opens the port and finds the device's mode. false: the port did not open or nothing answered.
bool FirstProbe(const ChannelContext& context, int com, VersionBlock& block) {
  if (!InitPort(context, com)) return false;
  context.WatchForSilence();
  if (context.config().ITEM_DL_armprg_type_Sahara != 0) {
    return SaharaHelloTest(context) || SaharaFallbackTest(context);
  }
  ClassifyDmssDevice(context, block);
  return true;
}

std::string Summary(const ChannelContext& context, VersionBlock& block) {
  return Format("%s:%s;%s:%s;%s:%s;%s:%s", context.Text("ID_HINT_SW_OUTER").c_str(),
                VersionText(block, 0).c_str(), context.Text("ID_HINT_PC_OUTER").c_str(),
                VersionText(block, 2).c_str(), context.Text("ID_HINT_MAC_OUTER").c_str(),
                VersionText(block, 4).c_str(), context.Text("ID_HINT_INTEGRATE").c_str(),
                VersionText(block, 8).c_str());
}

}  // namespace

bool InitPort(const ChannelContext& context, int com) {
  CPacket& packet = context.packet();
  if (RunChannelCommand(packet, channel_command::kPortOpen) == 1) {
    RunChannelCommand(packet, channel_command::kClosePort);
  }
  // The Sahara boot downloader starts talking by itself; raising DTR would restart it.
  const bool sahara = context.config().ITEM_DL_armprg_type_Sahara != 0;
  return (sahara ? packet.OpenPortNoDtr(com) : packet.OpenPort(com)) == 1;
}

void ReopenPort(const ChannelContext& context, int com) {
  static_cast<void>(InitPort(context, com));
}

bool ProbeChannel(const ChannelContext& context, int com, std::string& summary) {
  summary.clear();
  const auto index = static_cast<size_t>(context.channel());
  context.modes().GrowTo(index);
  VersionBlock block{};
  if (!context.modes().Probed(index) && !FirstProbe(context, com, block)) return false;

  const bool found = DetectPhoneMode(context, block);
  context.modes().SetProbed(index, found);
  if (!found) return false;
  for (size_t k = 0; k < diag::kVersionSlots; ++k) {
    if (Utf16Length(VersionText(block, k)) > kVersionTextMax) return false;
  }
  summary = Summary(context, block);
  return true;
}

bool DetectPhoneMode(const ChannelContext& context, VersionBlock& block) {
  CPacket& packet = context.packet();
  const bool boot = context.BootMode();
  const bool programmer = context.ProgrammerMode();
  if (!boot && !programmer) {
    if (ReadVersionsOrEsn(packet, block)) return true;
  } else if (boot && !programmer) {
    if (RunChannelCommand(packet, channel_command::kDmssNop) == 1) {
      WriteVersionString(block, kModeString, kTextBootMode);
      return true;
    }
  } else if (!boot && programmer) {
    if (StreamingHelloAnswers(packet)) {
      WriteVersionString(block, kModeString, kTextProgrammerMode);
      return true;
    }
  }
  WriteVersionString(block, kPresenceString, kTextNoPhone);
  return false;
}

std::string VersionSlotText(const VersionBlock& block, size_t slot) {
  const char* text = reinterpret_cast<const char*>(block.data()) + diag::kVersionSlotOffset +
                     slot * diag::kVersionSlotSize;
  return AnsiToUtf8(std::string_view(text, strnlen(text, diag::kVersionSlotSize)));
}

}  // namespace tandor
