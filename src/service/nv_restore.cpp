#include "service/nv_restore.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "device/channel_command_table.h"
#include "device/efs2_commands.h"
#include "device/nv_items.h"
#include "device/vendor_commands.h"
#include "device/wifi_mac.h"
#include "platform/text_format.h"
#include "service/backup_layout.h"
#include "service/download_service.h"
#include "service/efs_item_files.h"
#include "service/nv_backup.h"

namespace tandor {

namespace {

// An NV write is tried again once, after this pause, before the restore gives up.
constexpr uint32_t kNvRetryPauseMs = 2000;
// NV statuses of items the device does not let the tool write: not active, read-only.
constexpr uint16_t kNvNotActive = 5;
constexpr uint16_t kNvReadOnly = 7;

// A new EFS file above this size is written as a regular file, otherwise as an item.
constexpr uint64_t kLargestNewItemFile = 105;
// The largest item the device hands out; an existing item is put back whole in one request.
constexpr size_t kLargestItemFile = 4096;
constexpr uint16_t kPutItemValue = 0;
constexpr int kMainFileSystem = 0;

// A calibration file goes in chunks of at most 120 bytes; a file whose send fails is sent again
// from its start, three times in all.
constexpr int kCalFileAttempts = 3;

// The backup writes twelve upper-case hexadecimal characters; anything else would put a made-up
// address on the device.
bool WellFormedMac(std::string_view text) {
  return text.size() == 2 * kMacBytes && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
         });
}

bool RestoreWifiMac(CDownloadService& service, int channel, std::string_view mac) {
  if (!WellFormedMac(mac)) {
    service.ReportLog(channel, "The saved Wi-Fi MAC is not twelve hexadecimal digits");
    return false;
  }
  // Newer firmware takes the address by command where the configuration names its NV item.
  uint8_t use_command = 1;
  return WriteWifiMac(service.packet(channel), mac, use_command,
                      service.config().ITEM_READ_WIFIMAC_DIAGCMD) == 1;
}

// The device restores its own Wi-Fi SSID and password from its copy; a failure is logged only.
void RestoreWifiSettings(CDownloadService& service, int channel) {
  CPacket& packet = service.packet(channel);
  if (service.config().skip_ssid_restore == 0 && CommandD0Step2(packet) != 1) {
    service.ReportLog(channel, "还原SSID失败！");
    service.SetLastErrorCode(service_error::kRestoreWrites);
  }
  if (CommandD0Step3(packet) != 1) {
    service.ReportLog(channel, "还原WIFI密码失败！");
    service.SetLastErrorCode(service_error::kRestoreWrites);
  }
}

// Whether the tool must write the calibration files itself: the device could not restore its own
// copy, or the backup did not note that it made one. The note keeps only a device-side restore
// that worked.
bool PcMustRestoreWifiCal(CDownloadService& service, int channel, NvBackupRecord& record) {
  if (service.config().ITEM_UFI_CALFILES == 0) {
    PollValueF0Step7(service.packet(channel));
    record.device_backup = 0;
    return false;
  }
  const bool device_restored = DeviceWifiCalFiles(service, channel, kWifiCalDeviceRestore);
  const bool noted = record.device_backup != 0;
  record.device_backup = noted && device_restored ? 1 : 0;
  return !device_restored || !noted;
}

int32_t RestoreProgress(const DownloadServiceConfig& settings, size_t k, size_t n) {
  const auto share = static_cast<int32_t>(k * 100 / n);
  return settings.ITEM_MODE == static_cast<int32_t>(OperationMode::kRestoreOnly)
             ? share
             : 90 + share * 8 / 100;
}

// Writes every EFS item file of the backup; one that fails is logged and the others are still
// written.
bool RestoreEfsItemFiles(CDownloadService& service, int channel, const BackupContents& backup) {
  bool all_written = true;
  for (const EfsItemFile& file : backup.efs_items) {
    std::string failure;
    if (!PutEfsItemFile(service, channel, file.bytes, file.efs_path, file.name, failure)) {
      service.ReportLog(channel, failure + " " + service.packet(channel).LastError());
      all_written = false;
    }
  }
  return all_written;
}

// Opens `efs_path` for writing and sends the bytes in blocks; the device's file is closed
// whatever happened.
bool WriteRegularFile(CPacket& packet, std::span<const uint8_t> bytes, std::string_view efs_path) {
  int32_t descriptor = -1;
  if (EfsOpen(packet, efs_path, false, kMainFileSystem, descriptor) != 1) return false;
  bool written = true;
  for (size_t offset = 0; written && offset < bytes.size();) {
    const size_t count = std::min(efs2::kMaxWriteBlock, bytes.size() - offset);
    written = EfsWriteSequenceBlock(packet, bytes.subspan(offset, count),
                                    static_cast<uint32_t>(offset)) == 1;
    offset += count;
  }
  const bool closed = EfsClose(packet) == 1;
  return written && closed;
}

bool PutItem(CPacket& packet, std::span<const uint8_t> bytes, std::string_view efs_path) {
  if (bytes.size() > kLargestItemFile) return false;
  return EfsPutItem(packet, bytes, kPutItemValue, efs_path) == 1;
}

// One calibration file in chunks of 120 bytes (an empty file as one empty chunk). The more-flag is
// 0 only on the last chunk of the last file, which ends the set on the device.
bool SendCalFile(CPacket& packet, std::span<const uint8_t> bytes, int number, bool last_file) {
  size_t sent = 0;
  do {
    const size_t count = std::min(kMaxCd69Chunk, bytes.size() - sent);
    const bool last_chunk = sent + count == bytes.size();
    const std::array<uint8_t, 2> file_and_more = {
        static_cast<uint8_t>(number), static_cast<uint8_t>(last_file && last_chunk ? 0 : 1)};
    if (SetValueCD68(packet, bytes.subspan(sent, count), file_and_more) != 1) return false;
    sent += count;
  } while (sent < bytes.size());
  return true;
}

}  // namespace

bool RestoreSavedData(CDownloadService& service, int channel, NvBackupRecord& record,
                      const BackupContents& backup) {
  const DownloadServiceConfig& settings = service.config();
  if ((settings.ITEM_NVOPTION == 1 || settings.ITEM_NVOPTION == 2) &&
      !RestoreNv(service, channel, record, backup)) {
    return false;
  }
  // A device that had no address when it was saved gets neither address nor settings back.
  const bool wifi_known = service.WifiMacValid() != 0 && !backup.wifi_mac.empty() &&
                          backup.wifi_mac != backup_layout::kNoWifiMac;
  if (settings.ITEM_NVOPTION == 2 && settings.ITEM_UFI != 0 && wifi_known &&
      !RestoreWifiMac(service, channel, backup.wifi_mac)) {
    service.ReportLog(channel, "还原WIFI地址失败！");
    service.SetLastErrorCode(service_error::kRestoreWrites);
    return false;
  }
  if (wifi_known) RestoreWifiSettings(service, channel);
  return true;
}

bool RestoreNv(CDownloadService& service, int channel, NvBackupRecord& record,
               const BackupContents& backup) {
  service.HintKey(channel, "ID_HINT_RESTORENV");
  if (PcMustRestoreWifiCal(service, channel, record)) {
    service.ReportHint(channel, "pc restore wifi cal file");
    if (!RestoreWifiCalFiles(service, channel, backup)) {
      service.ReportLog(channel, "pc还原wifi校准文件失败!");
      service.SetLastErrorCode(service_error::kRestoreWrites);
      return false;
    }
    service.ReportLog(channel, "pc还原wifi校准文件ok!");
  }
  if (!RestoreNvFile(service, channel, backup)) {
    service.ErrorKey(channel, "ID_ERROR_RESTORENV");
    service.SetLastErrorCode(service_error::kNvRestore);
    return false;
  }
  return true;
}

bool RestoreNvFile(CDownloadService& service, int channel, const BackupContents& backup) {
  const std::vector<uint8_t>& contents = backup.nv_file;
  // The backup was checked whole when it was loaded; the records are still read by the file's
  // rules, so that no record is ever taken apart past its end.
  if (const std::string problem = CheckNvBackupFile(contents); !problem.empty()) {
    service.ReportLog(channel, problem);
    return false;
  }
  CPacket& packet = service.packet(channel);
  RunChannelCommand(packet, channel_command::kSetOffline);
  RunChannelCommand(packet, channel_command::kSendSpc);
  const size_t count = contents.size() / nv_file::kRecordSize;
  for (size_t k = 0; k < count; ++k) {
    service.ReportProgress(channel, RestoreProgress(service.config(), k, count));
    NvFileRecord record{};
    std::copy_n(contents.begin() + static_cast<std::ptrdiff_t>(k * nv_file::kRecordSize),
                record.size(), record.begin());
    // Only items that were read when they were saved go back.
    if (NvFileRecordStatus(record) != 0 || RestoreNvRecord(service, channel, record)) continue;
    service.clock().Pause(kNvRetryPauseMs);
    if (!RestoreNvRecord(service, channel, record)) return false;
  }
  return RestoreEfsItemFiles(service, channel, backup);
}

bool RestoreNvRecord(CDownloadService& service, int channel, const NvFileRecord& record) {
  CPacket& packet = service.packet(channel);
  const uint16_t id = NvFileRecordId(record);
  const ConstNvData saved = NvFileRecordData(record);
  uint16_t status = 0;
  if (WriteNvItem(packet, id, saved, status) != 1) {
    if (status == kNvNotActive || status == kNvReadOnly) {
      service.ReportLog(channel,
                        Format("%s%d: Variable was not active or read-only",
                               service.Text("ID_HINT_RESTORENV").c_str(), static_cast<int>(id)));
      return true;
    }
    service.ReportLog(channel,
                      std::string(NvResultText(static_cast<int16_t>(status))) + packet.LastError());
  }
  std::array<uint8_t, diag::kNvDataSize> now{};
  uint16_t read_status = 0;
  if (ReadNvItem(packet, id, now, read_status) != 1) return false;
  return std::equal(now.begin(), now.end(), saved.begin());
}

bool PutEfsItemFile(CDownloadService& service, int channel, std::span<const uint8_t> bytes,
                    std::string_view efs_path, std::string_view file_name, std::string& failure) {
  CPacket& packet = service.packet(channel);
  const std::string name(file_name);
  switch (StatEfsFile(packet, efs_path)) {
    case EfsFileKind::kRegular:
      if (WriteRegularFile(packet, bytes, efs_path)) return true;
      failure = Format("Write regular files (%s NV) failed!", name.c_str());
      return false;
    case EfsFileKind::kItem:
      if (PutItem(packet, bytes, efs_path)) return true;
      failure = Format("Put item files (%s NV) failed!", name.c_str());
      return false;
    case EfsFileKind::kOther:
      return true;
    case EfsFileKind::kUnknown:
      failure = Format("Get %s NV files status failed!", name.c_str());
      return false;
    case EfsFileKind::kAbsent:
      break;
  }
  if (bytes.size() > kLargestNewItemFile) {
    if (WriteRegularFile(packet, bytes, efs_path)) return true;
    failure = Format("Write regular Files (%s NV) failed!", name.c_str());
    return false;
  }
  if (PutItem(packet, bytes, efs_path)) return true;
  failure = Format("Put item files (%s NV) failed!", name.c_str());
  return false;
}

bool RestoreWifiCalFiles(CDownloadService& service, int channel, const BackupContents& backup) {
  if (!backup.has_wifi_cal_folder) return true;
  CPacket& packet = service.packet(channel);
  const auto count = static_cast<int>(backup.wifi_cal_files.size());
  for (int number = 1; number <= count; ++number) {
    const std::vector<uint8_t>& bytes = backup.wifi_cal_files[static_cast<size_t>(number - 1)];
    int attempt = 1;
    while (!SendCalFile(packet, bytes, number, number == count)) {
      if (++attempt > kCalFileAttempts) return false;
    }
  }
  return true;
}

}  // namespace tandor
