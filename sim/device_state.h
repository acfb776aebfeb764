// Everything the simulated hotspot keeps: the data an upgrade must preserve (NV items, EFS files,
// Wi-Fi MAC and calibration files), what flashing changes (NAND partitions, version strings) and
// how the device presents itself. Loaded from and dumped to JSON by state_json.h.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "wire_bytes.h"

namespace tandor::sim {

inline constexpr size_t kNvItemSize = 128;
inline constexpr size_t kVersionCount = 9;

// How an NV item answers. An item that is missing from the store reads as kInactive.
enum class NvAccess { kActive, kInactive, kReadOnly, kSilent };

struct NvItem {
  Bytes data = Bytes(kNvItemSize, 0);  // always kNvItemSize bytes
  NvAccess access = NvAccess::kActive;
};

// EFS2 file kinds, as the mode bits of a stat reply give them.
enum class EfsKind { kRegular, kItem };

struct EfsFile {
  EfsKind kind = EfsKind::kRegular;
  Bytes data;
};

enum class DeviceMode { kNormal, kBootDownloader, kProgrammer, kRebooting };
enum class BootProtocol { kDmss, kSahara };

// How long the device is off the bus after a mode change, before the next port appears.
struct DeviceTiming {
  uint32_t switch_leave_ms = 300;  // after answering 0x3A
  uint32_t switch_return_ms = 4000;
  uint32_t go_leave_ms = 200;  // after a DMSS go that re-enumerates
  uint32_t go_return_ms = 1500;
  // A programmer started on the link already open (after a Sahara done, or a DMSS go without
  // re-enumeration) answers nothing for this long.
  uint32_t programmer_start_ms = 300;
  uint32_t reset_leave_ms = 300;  // after a streaming or DIAG reset
  uint32_t reset_return_ms = 12000;
  uint32_t power_cut_return_ms = 3000;  // after an injected disconnect
  uint32_t plug_return_ms = 3000;       // after being plugged in
  uint32_t reply_delay_ms = 1;          // the device's own turnaround for a reply
  uint32_t busy_polls = 2;              // device-side jobs answer "busy" this many polls first
};

struct PortNaming {
  std::string diag_name = "TELNOVA Mobile Diag Interface";
  std::string loader_name = "Qualcomm HS-USB QDLoader 9008";
  std::string programmer_name = "Qualcomm HS-USB Diagnostics 9008";
  int diag_com = 7;
  int download_com = 8;
};

struct NandPartition {
  Bytes data;
  bool complete = false;  // every byte announced by the transfer arrived and the image was closed
};

struct DeviceState {
  DeviceMode mode = DeviceMode::kNormal;
  BootProtocol boot_protocol = BootProtocol::kDmss;
  uint32_t sahara_mode = 0;        // mode field of the Sahara hello (0 or 2)
  uint32_t sahara_image_size = 0;  // bytes of the programmer the Sahara loader asks for
  // After a DMSS go the device leaves the bus and comes back as the programmer's own port (a
  // high-speed USB link); false: the programmer answers on the port already open.
  bool programmer_reenumerates = true;
  // Old firmware refuses the version query (0x39) and answers only the ESN query.
  bool supports_version_query = true;

  uint32_t esn = 0;
  std::string spc = "000000";
  std::array<std::string, kVersionCount> versions;
  std::array<std::string, kVersionCount> versions_after_flash;
  std::string build_date = "Dec 12 2026";  // slot 10 of the version reply (12 bytes)
  std::string build_time = "12:00:00";     // slot 11 (9 bytes)

  std::map<uint16_t, NvItem> nv_items;
  std::map<std::string, EfsFile> efs_files;  // by path, e.g. "nv/item_files/rfnv/00020207"
  std::array<uint8_t, 6> wifi_mac{};
  std::vector<Bytes> wifi_cal_files;  // file 1, 2, ... in delivery order

  Bytes partition_table;                            // what 0xC9 reports and 0x19 compares against
  std::map<std::string, NandPartition> partitions;  // NAND, by the name of open-multi-image
  std::vector<std::string> partition_order;         // partition names in NAND address order
  std::vector<std::string> upgrade_partitions;      // written all: the new versions boot
  std::string efs_partition = "EFS2";               // written: the calibration stores are wiped

  // The device-side copies made by the 0xF0 jobs (kept in a flash area flashing does not touch).
  std::map<uint16_t, NvItem> device_nv_backup;
  std::vector<Bytes> device_cal_backup;
  bool device_cal_backup_valid = false;

  DeviceTiming timing;
  PortNaming ports;

  // Every phase the device went through, in order.
  std::vector<std::string> phase_log;

  // Reads of an item: nullptr for an item that was never stored (inactive).
  const NvItem* FindNv(uint16_t id) const;
  // The factory-blank state flashing the EFS partition leaves: NV items (except read-only and
  // silent ones), EFS files, MAC and calibration files are gone.
  void WipeCalibration();
  // Partition names in NAND address order: partition_order first, then the others by name.
  std::vector<std::string> PartitionsInAddressOrder() const;
};

std::string ModeName(DeviceMode mode);
std::optional<DeviceMode> ParseModeName(const std::string& name);
std::string NvAccessName(NvAccess access);
std::optional<NvAccess> ParseNvAccessName(const std::string& name);
std::string MacText(const std::array<uint8_t, 6>& mac);

}  // namespace tandor::sim
