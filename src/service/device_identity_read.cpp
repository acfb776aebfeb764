/*
 * Reads who the device on a channel is, over that channel's packet link. ReadLastingIdentity asks
 * for the IMEI and the ESN, and ReadDeviceIdentity starts from that result and adds the barcode
 * serial, the Wi-Fi MAC when the configuration asks for it, and the firmware version slot texts. A
 * read counts only when its call returns 1, so a failed read leaves its field empty. Both results
 * are passed through identity.Known() before they are returned.
 */
#include "service/device_identity_read.h"

#include <array>
#include <cstring>

#include "device/diag_commands.h"
#include "device/nv_items.h"
#include "device/wifi_mac.h"
#include "platform/code_page.h"
#include "platform/text_format.h"
#include "service/channel_context.h"

namespace tandor {

namespace {

std::string SlotText(const uint8_t* first, size_t size) {
  const char* text = reinterpret_cast<const char*>(first);
  // strnlen stops at the slot's size, so a slot with no terminating zero still ends inside its
  // bytes; the text is then converted from the ANSI code page to UTF-8.
  return AnsiToUtf8(std::string_view(text, strnlen(text, size)));
}

std::string ReadSerial(CPacket& packet) {
  std::array<uint8_t, diag::kNvDataSize> data{};
  uint16_t status = 0;
  if (ReadNvItem(packet, kNvItemBarcode, data, status) != 1) return {};
  return SlotText(data.data(), kBarcodeTextBytes);
}

std::vector<std::string> ReadVersions(CPacket& packet) {
  std::array<uint8_t, diag::kVersionRecordSize> block{};
  if (ReadSoftwareVersions(packet, block) != 1) return {};
  std::vector<std::string> versions;
  // One text per slot, each taken at kVersionSlotOffset + slot * kVersionSlotSize; a failed block
  // read returns an empty list, not empty slots.
  for (size_t slot = 0; slot < diag::kVersionSlots; ++slot) {
    versions.push_back(
        SlotText(block.data() + diag::kVersionSlotOffset + slot * diag::kVersionSlotSize,
                 diag::kVersionSlotSize));
  }
  return versions;
}

}  // namespace

DeviceIdentity ReadLastingIdentity(const ChannelContext& context) {
  CPacket& packet = context.packet();
  DeviceIdentity identity;
  std::array<char, kImeiDigits + 1> imei{};
  if (ReadImei(packet, imei) == 1) identity.imei = imei.data();
  uint32_t esn = 0;
  // Eight upper-case hex digits with leading zeros: an ESN of 0x1A2B becomes "00001A2B".
  if (ReadEsn(packet, esn) == 1) identity.esn = Format("%08X", esn);
  return identity.Known();
}

DeviceIdentity ReadDeviceIdentity(const ChannelContext& context) {
  DeviceIdentity identity = ReadLastingIdentity(context);
  CPacket& packet = context.packet();
  identity.serial = ReadSerial(packet);
  const DownloadServiceConfig& settings = context.config();
  // The MAC is read only when ITEM_NVOPTION is 2 and ITEM_UFI is non-zero; otherwise wifi_mac
  // keeps its default.
  if (settings.ITEM_NVOPTION == 2 && settings.ITEM_UFI != 0) {
    std::array<char, kMacTextSize> mac{};
    if (ReadWifiMac(packet, settings.ITEM_READ_WIFIMAC_DIAGCMD, mac) == 1) {
      identity.wifi_mac = std::string(mac.data(), strnlen(mac.data(), mac.size()));
    }
  }
  identity.versions = ReadVersions(packet);
  return identity.Known();
}

}  // namespace tandor
