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
#include "service/channel_context.h"
#include "service/efs_item_files.h"
#include "service/nv_backup.h"
#include "service/retry.h"
#include "service/service_error.h"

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
constexpr RetryPolicy kCalFileSend = {.attempts = 3};

bool RestoreWifiMac(const ChannelContext& context, std::string_view mac) {
  if (!WellFormedMacText(mac)) {
    context.Log("The saved Wi-Fi MAC is not twelve hexadecimal digits");
    return false;
  }
  // Newer firmware takes the address by command where the configuration names its NV item.
  uint8_t use_command = 1;
  return WriteWifiMac(context.packet(), mac, use_command,
                      context.config().ITEM_READ_WIFIMAC_DIAGCMD) == 1;
}

// The device restores its own Wi-Fi SSID and password from its copy; a failure is logged only.
void RestoreWifiSettings(const ChannelContext& context) {
  CPacket& packet = context.packet();
  if (context.config().skip_ssid_restore == 0 && CommandD0Step2(packet) != 1) {
    context.Log("还原SSID失败！");
    context.SetLastErrorCode(service_error::kRestoreWrites);
  }
  if (CommandD0Step3(packet) != 1) {
    context.Log("还原WIFI密码失败！");
    context.SetLastErrorCode(service_error::kRestoreWrites);
  }
}

// Whether the tool must write the calibration files itself: the device could not restore its own
// copy, or the backup did not note that it made one. The note keeps only a device-side restore
// that worked.
bool PcMustRestoreWifiCal(const ChannelContext& context, NvBackupRecord& record) {
  if (context.config().ITEM_UFI_CALFILES == 0) {
    PollValueF0Step7(context.packet());
    record.device_backup = 0;
    return false;
  }
  const bool device_restored = DeviceWifiCalFiles(context, kWifiCalDeviceRestore);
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
bool RestoreEfsItemFiles(const ChannelContext& context, const BackupContents& backup) {
  bool all_written = true;
  for (const EfsItemFile& file : backup.efs_items) {
    std::string failure;
    if (!PutEfsItemFile(context, file.bytes, file.efs_path, file.name, failure)) {
      context.Log(failure + " " + context.packet().LastError());
      all_written = false;
      continue;
    }
    ++context.state().restored.efs_files;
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

// The restore's steps; RestoreSavedData reports what they wrote back.
bool RestoreSavedDataSteps(const ChannelContext& context, NvBackupRecord& record,
                           const BackupContents& backup) {
  const DownloadServiceConfig& settings = context.config();
  if ((settings.ITEM_NVOPTION == 1 || settings.ITEM_NVOPTION == 2) &&
      !RestoreNv(context, record, backup)) {
    return false;
  }
  // A device that had no address when it was saved gets neither address nor settings back.
  const bool wifi_known = context.state().wifi_mac_valid != 0 && !backup.wifi_mac.empty() &&
                          backup.wifi_mac != backup_layout::kNoWifiMac;
  if (settings.ITEM_NVOPTION == 2 && settings.ITEM_UFI != 0 && wifi_known &&
      !RestoreWifiMac(context, backup.wifi_mac)) {
    context.Log("还原WIFI地址失败！");
    context.SetLastErrorCode(service_error::kRestoreWrites);
    return false;
  }
  if (wifi_known) RestoreWifiSettings(context);
  return true;
}

}  // namespace

bool RestoreSavedData(const ChannelContext& context, NvBackupRecord& record,
                      const BackupContents& backup) {
  context.state().restored = DataReport();
  context.state().restored.step = DataStep::kRestored;
  const bool restored = RestoreSavedDataSteps(context, record, backup);
  context.ReportData(context.state().restored);
  return restored;
}

bool RestoreNv(const ChannelContext& context, NvBackupRecord& record,
               const BackupContents& backup) {
  context.HintKey("ID_HINT_RESTORENV");
  if (PcMustRestoreWifiCal(context, record)) {
    context.Hint("pc restore wifi cal file");
    if (!RestoreWifiCalFiles(context, backup)) {
      context.Log("pc还原wifi校准文件失败!");
      context.SetLastErrorCode(service_error::kRestoreWrites);
      return false;
    }
    context.Log("pc还原wifi校准文件ok!");
    context.state().restored.cal_files = static_cast<int32_t>(backup.wifi_cal_files.size());
  } else {
    context.state().restored.cal_restored_by_device = context.config().ITEM_UFI_CALFILES != 0;
  }
  if (!RestoreNvFile(context, backup)) {
    context.ErrorKey("ID_ERROR_RESTORENV");
    context.SetLastErrorCode(service_error::kNvRestore);
    return false;
  }
  return true;
}

bool RestoreNvFile(const ChannelContext& context, const BackupContents& backup) {
  const std::vector<uint8_t>& contents = backup.nv_file;
  // The backup was checked whole when it was loaded; the records are still read by the file's
  // rules, so that no record is ever taken apart past its end.
  if (const std::string problem = CheckNvBackupFile(contents); !problem.empty()) {
    context.Log(problem);
    return false;
  }
  CPacket& packet = context.packet();
  RunChannelCommand(packet, channel_command::kSetOffline);
  RunChannelCommand(packet, channel_command::kSendSpc);
  const std::vector<NvFileRecord> records = NvFileRecords(contents);
  for (size_t k = 0; k < records.size(); ++k) {
    context.Progress(RestoreProgress(context.config(), k, records.size()));
    const NvFileRecord& record = records[k];
    // Only items that were read when they were saved go back.
    if (NvFileRecordStatus(record) != 0) continue;
    if (!RestoreNvRecord(context, record)) {
      context.clock().Pause(kNvRetryPauseMs);
      if (!RestoreNvRecord(context, record)) return false;
    }
    ++context.state().restored.nv_items;
  }
  return RestoreEfsItemFiles(context, backup);
}

bool RestoreNvRecord(const ChannelContext& context, const NvFileRecord& record) {
  CPacket& packet = context.packet();
  const uint16_t id = NvFileRecordId(record);
  const ConstNvData saved = NvFileRecordData(record);
  uint16_t status = 0;
  if (WriteNvItem(packet, id, saved, status) != 1) {
    if (status == kNvNotActive || status == kNvReadOnly) {
      context.Log(Format("%s%d: Variable was not active or read-only",
                         context.Text("ID_HINT_RESTORENV").c_str(), static_cast<int>(id)));
      ++context.state().restored.nv_left;
      return true;
    }
    context.Log(std::string(NvResultText(static_cast<int16_t>(status))) + packet.LastError());
  }
  std::array<uint8_t, diag::kNvDataSize> now{};
  uint16_t read_status = 0;
  if (ReadNvItem(packet, id, now, read_status) != 1) return false;
  if (!std::equal(now.begin(), now.end(), saved.begin())) return false;
  ++context.state().restored.nv_verified;
  return true;
}

bool PutEfsItemFile(const ChannelContext& context, std::span<const uint8_t> bytes,
                    std::string_view efs_path, std::string_view file_name, std::string& failure) {
  CPacket& packet = context.packet();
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

bool RestoreWifiCalFiles(const ChannelContext& context, const BackupContents& backup) {
  if (!backup.has_wifi_cal_folder) return true;
  CPacket& packet = context.packet();
  const auto count = static_cast<int>(backup.wifi_cal_files.size());
  for (int number = 1; number <= count; ++number) {
    const std::vector<uint8_t>& bytes = backup.wifi_cal_files[static_cast<size_t>(number - 1)];
    if (!Retry(context.clock(), kCalFileSend,
               [&] { return SendCalFile(packet, bytes, number, number == count); })) {
      return false;
    }
  }
  return true;
}

}  // namespace tandor
