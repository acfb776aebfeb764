#include "service/nv_backup.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <vector>

#include "config/path_text.h"
#include "device/nv_items.h"
#include "device/vendor_commands.h"
#include "device/wifi_mac.h"
#include "platform/byte_order.h"
#include "platform/code_page.h"
#include "platform/data_files.h"
#include "platform/text_format.h"
#include "service/backup_items.h"
#include "service/backup_layout.h"
#include "service/channel_context.h"
#include "service/efs_item_files.h"
#include "service/local_files.h"
#include "service/nv_backup_file.h"
#include "service/service_error.h"

namespace tandor {

namespace {

// The device-side backup takes the item ids in batches of 50, as 32-bit values in a 200-byte block
// that unused places leave at 0xFF.
constexpr size_t kIdsPerBatch = 50;
constexpr size_t kIdBytes = 4;
constexpr size_t kIdBlockBytes = kIdsPerBatch * kIdBytes;
static_assert(kIdBlockBytes <= kValueF0RecordSize);

// The partition table's first bytes are its header, which differs between builds of one layout;
// the device keeps its NV copy only when the rest is the same.
constexpr size_t kPartitionHeaderBytes = 12;
// The device reports its table in one reply, so a longer one cannot be compared.
constexpr size_t kMaxPartitionTableBytes = 1024;

// Reasons the device gives when its backup job ends in failure.
constexpr uint8_t kJobBadItemRange = 1;
constexpr uint8_t kJobItemCountMismatch = 2;
constexpr uint8_t kJobItemFailed = 3;
constexpr uint8_t kJobFlashWrite = 4;
// The state before any poll answered: the device did not take part.
constexpr uint8_t kJobNoAnswer = 0xFF;

// Progress of item k of n: the whole bar in the backup-only flow, 5 to 14 before a download.
int32_t BackupProgress(const DownloadServiceConfig& settings, size_t k, size_t n) {
  const auto q = static_cast<int32_t>(98 * k / n);
  return settings.ITEM_MODE == static_cast<int32_t>(OperationMode::kBackupOnly) ? q
                                                                                : 5 + q * 10 / 100;
}

void Append(std::vector<int32_t>& ids, const std::vector<int32_t>& more) {
  ids.insert(ids.end(), more.begin(), more.end());
}

// The items the device keeps itself: RF, the EFS items, then (all items) common.
std::vector<int32_t> DeviceBackupIds(const DownloadServiceConfig& settings) {
  std::vector<int32_t> ids = settings.ITEM_RFNV;
  Append(ids, settings.ITEM_EFS_RFNV);
  if (settings.ITEM_NVOPTION == 2) Append(ids, settings.ITEM_COMMONNV);
  return ids;
}

// Whether the device's partition table is the package's (header aside): only then does flashing
// leave the device's own copy alone.
bool PartitionLayoutKept(const ChannelContext& context) {
  std::vector<uint8_t> table;
  const std::string path = context.config().ITEM_VERSIONFILE_PATH + "\\partition.mbn";
  if (!ReadLocalFile(path, kMaxPartitionTableBytes, table) ||
      table.size() <= kPartitionHeaderBytes) {
    return false;
  }
  std::array<uint8_t, kMaxPartitionTableBytes> device{};
  if (ReadSubsysC9Data(context.packet(), static_cast<uint16_t>(table.size()), device) != 1) {
    return false;
  }
  return std::equal(table.begin() + kPartitionHeaderBytes, table.end(),
                    device.begin() + kPartitionHeaderBytes);
}

bool SendDeviceBackupList(CPacket& packet, const std::vector<int32_t>& ids) {
  for (size_t first = 0; first < ids.size(); first += kIdsPerBatch) {
    const size_t count = std::min(kIdsPerBatch, ids.size() - first);
    std::array<uint8_t, kValueF0RecordSize> record{};
    std::fill_n(record.begin(), kIdBlockBytes, 0xFF);
    for (size_t i = 0; i < count; ++i) {
      StoreLe32(record, i * kIdBytes, static_cast<uint32_t>(ids[first + i]));
    }
    const bool more_follows = first + count < ids.size();
    if (SetValueF0(packet, more_follows, static_cast<uint16_t>(count), record) != 1) return false;
  }
  return true;
}

std::string DeviceBackupFailureText(uint8_t state, uint32_t value1, uint32_t value2, size_t sent) {
  const auto item = static_cast<int>(value1);
  switch (state) {
    case kJobBadItemRange:
      return Format("%d项NV所需备份字节起始结束位置错误", item);
    case kJobItemCountMismatch:
      return Format("板侧解析的NV项与PC侧下发NV项数目不一致，PC侧下发%d项，板侧解析%d项",
                    static_cast<int>(sent), item);
    case kJobItemFailed:
      return Format("%d项NV操作失败，错误码为:%d", item, static_cast<int>(value2));
    case kJobFlashWrite:
      return "板侧操作NV时写Flash错误";
    default:
      return "板侧不支持自动备份还原NV功能!";
  }
}

// An item may never answer and is saved as failed; this many unanswered items in a row mean the
// device itself went silent. Going on would cost every remaining item its tries (over an hour for
// a full list) and end in a backup whose records the restore skips: the items would be lost.
constexpr int kSilentItemsLimit = 3;

// Reads every item of the id list into the NV file. false: the file could not be written, or the
// device stopped answering.
bool SaveNvItems(const ChannelContext& context, const std::string& nv_file_path) {
  const DownloadServiceConfig& settings = context.config();
  CPacket& packet = context.packet();
  std::ofstream file = OpenPrivateFile(PathFromText(nv_file_path));
  if (!file) {
    context.ErrorKey("ID_ERROR_IMEIREPEAT");
    return false;
  }
  const std::vector<int32_t> ids = NvFileIds(ItemListsOf(settings));
  int silent_items = 0;
  uint16_t first_silent_id = 0;
  for (size_t k = 1; k <= ids.size(); ++k) {
    const auto id = static_cast<uint16_t>(ids[k - 1]);
    context.Progress(BackupProgress(settings, k, ids.size()));
    std::array<uint8_t, diag::kNvDataSize> data{};
    uint16_t status = 0;
    const bool read = ReadNvItem(packet, id, data, status) == 1;
    if (read || status != kNvNoReply) {
      silent_items = 0;
    } else if (silent_items++ == 0) {
      first_silent_id = id;
    }
    if (!read) {
      context.Log(
          Format("%s %d...", context.Text("ID_HINT_BACKUPNV").c_str(), static_cast<int>(id)) +
          std::string(NvResultText(static_cast<int16_t>(status))) + packet.LastError());
      if (silent_items >= kSilentItemsLimit) {
        context.Log(Format("The device stopped answering NV reads at item %d",
                           static_cast<int>(first_silent_id)));
        return false;
      }
      // Items the device does not hold, or cannot name, are not saved at all.
      if (status == 5 || status == 6) continue;
    }
    const NvFileRecord record = MakeNvFileRecord(id, data, status);
    file.write(reinterpret_cast<const char*>(record.data()), record.size());
  }
  file.close();
  // A file that did not reach the disk whole is no backup.
  return static_cast<bool>(file);
}

bool SaveWifiCalFiles(const ChannelContext& context, const std::string& nv_folder) {
  const std::string folder = nv_folder + std::string(backup_layout::kWifiCalFolder);
  DeleteFolderTree(folder);
  CommandCD03(context.packet());
  CreateFolderWithParents(folder);
  return BackupWifiCalFiles(context, folder);
}

bool SaveEverything(const ChannelContext& context, const std::string& nv_folder,
                    const std::string& nv_file_path) {
  if (!SaveNvItems(context, nv_file_path)) return false;
  if (!BackupEfsItemFiles(context, nv_folder)) return false;
  if (context.config().ITEM_UFI_CALFILES != 0 && !SaveWifiCalFiles(context, nv_folder)) {
    return false;
  }
  const bool backup_only =
      context.config().ITEM_MODE == static_cast<int32_t>(OperationMode::kBackupOnly);
  context.Progress(backup_only ? 100 : 15);
  return true;
}

bool BackupWifiMac(const ChannelContext& context, NvBackupRecord& record) {
  const DownloadServiceConfig& settings = context.config();
  record.wifi_mac.fill(0);
  if (ReadWifiMac(context.packet(), settings.ITEM_READ_WIFIMAC_DIAGCMD, record.wifi_mac) != 1) {
    context.Hint("备份WIFI地址失败！");
    return false;
  }
  // A device without an address gets none written back after the download.
  context.state().wifi_mac_valid = (record.WifiMacText() == backup_layout::kNoWifiMac ? 0 : 1);
  const std::string path = FolderOfPath(record.nv_file) + std::string(backup_layout::kWifiMacFile);
  const auto* bytes = reinterpret_cast<const uint8_t*>(record.wifi_mac.data());
  return WriteLocalFile(path, std::span(bytes, record.wifi_mac.size()));
}

}  // namespace

bool BackupNV(const ChannelContext& context, NvBackupRecord& record) {
  const DownloadServiceConfig& settings = context.config();
  record.barcode_found = ReadBarcode(context, record) ? 1 : 0;
  if (settings.ITEM_NVOPTION != 0 && BackupNvOnDevice(context, record.barcode_found != 0)) {
    record.device_backup = 1;
  }
  if (!BackupNvFile(context, record.nv_file, record.barcode_found != 0)) return false;
  if (settings.ITEM_NVOPTION != 2 || settings.ITEM_UFI == 0) return true;
  return BackupWifiMac(context, record);
}

bool ReadBarcode(const ChannelContext& context, NvBackupRecord& record) {
  std::array<uint8_t, diag::kNvDataSize> data{};
  uint16_t status = 0;
  if (ReadNvItem(context.packet(), kNvItemBarcode, data, status) != 1) return false;
  std::copy_n(data.begin(), record.barcode.size(), record.barcode.begin());
  record.barcode_block.fill(0);
  std::copy_n(data.begin(), NvBackupRecord::kBarcodeBlockCopied, record.barcode_block.begin());
  const char* bytes = reinterpret_cast<const char*>(record.barcode.data());
  const std::string barcode =
      AnsiToUtf8(std::string_view(bytes, strnlen(bytes, record.barcode.size())));
  context.Log(Format("Barcode:%s", barcode.c_str()));
  return !barcode.empty();
}

bool BackupNvOnDevice(const ChannelContext& context, bool barcode_found) {
  if (!barcode_found) {
    context.ErrorKey("ID_ERROR_NOBARCODE");
    context.SetLastErrorCode(service_error::kNoBarcode);
    return false;
  }
  if (!PartitionLayoutKept(context)) return false;
  const DownloadServiceConfig& settings = context.config();
  if (settings.ITEM_UFI_CALFILES != 0 && !DeviceWifiCalFiles(context, kWifiCalDeviceBackup)) {
    return false;
  }
  CPacket& packet = context.packet();
  const std::vector<int32_t> ids = DeviceBackupIds(settings);
  if (!SendDeviceBackupList(packet, ids)) return false;
  uint8_t state = kJobNoAnswer;
  uint32_t value1 = 0;
  uint32_t value2 = 0;
  if (PollValueF0(packet, state, value1, value2) == 1) {
    context.Log("板侧备份NV成功");
    return true;
  }
  context.Log(DeviceBackupFailureText(state, value1, value2, ids.size()));
  return false;
}

bool BackupNvFile(const ChannelContext& context, std::string& nv_file_path, bool barcode_found) {
  const DownloadServiceConfig& settings = context.config();
  if (settings.ITEM_NVOPTION == 0) {
    if (settings.ITEM_DVBH_Certificatioin == 0) return true;
    context.ErrorKey("ID_ERROR_BACKUPCER_ERR2");
    context.SetLastErrorCode(service_error::kNoBarcode);
    return false;
  }
  const std::string& nv_folder = settings.ITEM_NVFILE_PATH;
  if (!FolderExists(nv_folder)) {
    context.ErrorKey("ID_ERROR_CREATENVPATH");
    context.SetLastErrorCode(service_error::kNvFolder);
    return false;
  }
  if (!barcode_found) context.ErrorKey("ID_ERROR_NOBARCODE");
  nv_file_path = Format("%s\\%s", nv_folder.c_str(), NvBackupFileName(context.channel()).c_str());
  context.HintKey("ID_HINT_BACKUPNV");
  if (!SaveEverything(context, nv_folder, nv_file_path)) {
    context.ErrorKey("ID_ERROR_BACKUPNV");
    context.SetLastErrorCode(service_error::kNvFile);
    return false;
  }
  context.HintKey("ID_SUCCESS_BACKUPNV");
  return true;
}

bool DeviceWifiCalFiles(const ChannelContext& context, uint8_t sub_command) {
  CPacket& packet = context.packet();
  if (CommandCD03(packet) != 1) return false;
  const char* what = sub_command == kWifiCalDeviceBackup ? "Backup" : "Restore";
  if (CommandF0(packet, sub_command) == 1 && PollValueF0Step7(packet) == 1) {
    context.Log(Format("Phone %s WifiCalFile ok!", what));
    return true;
  }
  context.Log(Format("Phone %s WifiCalFile failed!", what));
  return false;
}

}  // namespace tandor
