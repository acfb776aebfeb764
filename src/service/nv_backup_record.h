// NvBackupRecord: what one operation's backup hands to its restore: the barcode, the NV backup
// file's path and the Wi-Fi MAC. It lives on the flow's stack, zeroed at creation.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "device/wifi_mac.h"

namespace tandor {

struct NvBackupRecord {
  static constexpr size_t kBarcodeBytes = 20;
  static constexpr size_t kBarcodeBlockBytes = 50;
  // Bytes of the barcode item copied into the block; the rest of the block stays 0.
  static constexpr size_t kBarcodeBlockCopied = 22;

  std::array<uint8_t, kBarcodeBytes> barcode{};
  std::array<uint8_t, kBarcodeBlockBytes> barcode_block{};
  int32_t barcode_found = 0;
  // 1 when the device kept its own copy of the NV items (and of the Wi-Fi calibration files when
  // they were asked for); the restore then lets the device restore them itself.
  int32_t device_backup = 0;
  std::string nv_file;  // full path of the NV backup file, ending in its NvBackupFileName
  // Twelve hexadecimal characters and a terminating 0.
  std::array<char, kMacTextSize> wifi_mac{};

  // The MAC as text, up to its terminating 0 (never past the field).
  std::string_view WifiMacText() const {
    return std::string_view(wifi_mac.data(), strnlen(wifi_mac.data(), wifi_mac.size()));
  }
};

}  // namespace tandor
