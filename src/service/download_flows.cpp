// The four flows of the service and the checks the full download makes before it starts.
#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "config/path_text.h"
#include "device/channel_command_table.h"
#include "device/diag_commands.h"
#include "platform/code_page.h"
#include "platform/data_files.h"
#include "platform/text_format.h"
#include "service/after_download.h"
#include "service/backup_layout.h"
#include "service/backup_steps.h"
#include "service/channel_context.h"
#include "service/channel_probe.h"
#include "service/dmss_programmer.h"
#include "service/download_service.h"
#include "service/image_file.h"
#include "service/image_list.h"
#include "service/nv_backup.h"
#include "service/nv_restore.h"
#include "service/package_check.h"
#include "service/programmer_entry.h"
#include "service/retry.h"

namespace tandor {

namespace {

constexpr int32_t kProgressReset = 90;
constexpr int32_t kProgressDone = 100;
// The restore after writing: one call, then up to three more, each on the port reopened and each
// failure followed by a pause.
constexpr RetryPolicy kRestoreAgain = {.attempts = 3, .pause_ms = 10000, .pause_after_last = true};
constexpr RetryPolicy kDownloadModeCheck = {.attempts = 3};

// A package file exists for the checks when it is larger than one byte.
bool PackageFilePresent(const std::string& folder, const std::string& name) {
  std::error_code error;
  if (!std::filesystem::is_directory(PathFromText(folder), error)) return false;
  const auto size = std::filesystem::file_size(
      PathFromText(Format("%s\\%s", folder.c_str(), name.c_str())), error);
  return !error && size > 1;
}

// The value of the summary's first pair: before the first ";", after the first ":".
std::string FirstSummaryValue(const std::string& summary) {
  const std::string pair = summary.substr(0, summary.find(';'));
  const size_t colon = pair.find(':');
  return colon == std::string::npos ? pair : pair.substr(colon + 1);
}

// The package's two programmers: the one Sahara loads and the one DMSS loads.
void NameProgrammerFiles(DownloadServiceConfig& settings) {
  settings.ITEM_DL_armprg = "armprg.bin";
  settings.second_programmer = "narmprg.bin";
}

}  // namespace

bool CDownloadService::CheckPackageFiles(int channel) {
  NameProgrammerFiles(*config_);
  ChannelContext context = Channel(channel);
  const DownloadServiceConfig& settings = context.config();
  std::vector<std::string> names = {settings.ITEM_DL_armprg, settings.second_programmer,
                                    "partition.mbn"};
  for (const ImageEntry& entry : settings.ITEM_DOWNLOAD_FILElIST) {
    names.push_back(FileNameOf(entry.file_path));
  }
  for (const std::string& name : names) {
    if (!PackageFilePresent(settings.ITEM_VERSIONFILE_PATH, name)) {
      context.Log(name + context.Text("ID_ERROR_FILEEXIT"));
      return false;
    }
  }
  // A file that is no longer the package's stops the run before the device is touched; each is
  // looked at again just before it is sent.
  for (const std::string& name : names) {
    const std::string path = Format("%s\\%s", settings.ITEM_VERSIONFILE_PATH.c_str(), name.c_str());
    if (!PackageFileIntact(context, path)) return false;
  }
  return true;
}

bool CDownloadService::CheckDownloadMode(int channel) {
  CPacket& packet = Channel(channel).packet();
  return Retry(clock(), kDownloadModeCheck, [&] {
    if (RunChannelCommand(packet, channel_command::kEnableDownloadMode) == 1) return true;
    RunChannelCommand(packet, channel_command::kDiagStatusPing);
    return false;
  });
}

namespace {

// The restore after writing, with its retries.
bool RestoreWithRetries(const ChannelContext& context, const PortRecord& record,
                        NvBackupRecord& backup, const BackupContents& contents) {
  if (RestoreSavedData(context, backup, contents)) return true;
  return Retry(context.clock(), kRestoreAgain, [&] {
    ReopenPort(context, record.port);
    if (RestoreSavedData(context, backup, contents)) return true;
    context.Log("恢复nv失败，重新恢复!");
    return false;
  });
}

}  // namespace

void CDownloadService::DropPartitionOverride() {
  config_->ITEM_PartitionDL = 0;
}

int32_t CDownloadService::Operation_Download(PortRecord& record) {
  ChannelContext context = Channel(record.channel);
  context.Log("CDownloadService::Operation_Download Enter");
  if (config_->loaded == 0 || !CheckPackageFiles(record.channel)) {
    return Fail(service_error::kGeneral);
  }
  // A device out of its normal firmware is the repair flow's.
  if (!context.NormalMode()) return Fail(service_error::kGeneral);
  context.HintKey("ID_HINT_START");
  if (config_->ITEM_CHECKDOWNLOADMODE != 0 && !CheckDownloadMode(record.channel)) {
    context.ErrorKey("ID_ERROR_NONEDOWNMODE");
    return Fail(service_error::kCheckDownloadMode);
  }
  // A first look at the barcode, as the device expects; the backup reads it again and decides.
  NvBackupRecord scratch;
  static_cast<void>(ReadBarcode(context, scratch));
  NvBackupRecord backup;
  // What the restore writes: read back and checked before the device is switched, so that a
  // backup that is not whole ends the run while the device still holds its data.
  std::optional<BackupContents> contents;
  if (record.BackupFirst == 1) {
    const bool backed_up = BackupNV(context, backup);
    if (backup.device_backup != 0) DropPartitionOverride();
    if (!backed_up) return -1;
    // A configuration that saves no NV items leaves no file: the work folder may then hold only an
    // earlier device's backup, which must never be kept for this device's repair.
    outcome_.SetBackupTaken(!backup.nv_file.empty());
    contents = backup.nv_file.empty() ? BackupContents{} : SealTakenBackup(context, backup);
    if (!contents) return Fail(service_error::kNvFile);
  } else {
    contents = LoadEarlierBackup(context, record.backup_folder);
    if (!contents) return Fail(service_error::kGeneral);
  }
  if (!DownloadBody(context, record, config_->ITEM_DOWNLOAD_FILElIST)) return -1;

  context.SetModes(false, false);
  context.HintKey("ID_HINT_RESETSDP");
  context.Progress(kProgressReset);
  if (!ResetMobileSDP(context, record)) {
    context.ErrorKey("ID_ERROR_RESETSDP");
    return Fail(service_error::kReset);
  }
  ReadNewVersion(context, record);

  if (record.BackupFirst == 0 && !BackupBelongsToDevice(context, *contents)) {
    return Fail(service_error::kGeneral);
  }
  if (!RestoreWithRetries(context, record, backup, *contents)) return -1;
  context.Log("CDownloadService::Operation_Download Leave");
  return 0;
}

void CDownloadService::ReadNewVersion(const ChannelContext& context, const PortRecord& record) {
  std::string summary;
  if (ProbeChannel(context, record.port, summary)) {
    context.state().version_text = FirstSummaryValue(summary);
    return;
  }
  VersionBlock block{};
  if (ReadSoftwareVersions(context.packet(), block) != 1) return;
  const char* first = reinterpret_cast<const char*>(block.data()) + diag::kVersionSlotOffset;
  const std::string version =
      AnsiToUtf8(std::string_view(first, strnlen(first, diag::kVersionSlotSize)));
  // The images are written by now: a text too long for the field is cut rather than ending the
  // run before the device gets its calibration back.
  context.state().version_text = CutToUtf16Units(version, kVersionTextMax);
}

int32_t CDownloadService::Operation_Repair(PortRecord& record) {
  ChannelContext context = Channel(record.channel);
  DownloadServiceConfig& settings = *config_;
  if (context.NormalMode() && settings.ITEM_NVOPTION == 0) return Fail(service_error::kGeneral);
  // A repair is often the first operation of the program (the device was left in download mode
  // by an earlier run), so no package check has named the programmers yet: without their names
  // the programmer could not be loaded.
  NameProgrammerFiles(settings);
  context.Progress(0);
  if (context.SaharaImagePending()) return RepairPendingSaharaImage(context, record);
  if (settings.ITEM_NVOPTION != 0) settings.ITEM_PartitionDL = 0;
  // The backup is checked whole before the first image: a damaged one leaves the device as it is.
  std::optional<BackupContents> contents = BackupContents{};
  if (record.BackupFirst == 0) contents = LoadEarlierBackup(context, record.backup_folder);
  if (!contents) return Fail(service_error::kGeneral);
  context.Progress(1);
  if (!DownloadBody(context, record, settings.ITEM_DOWNLOAD_FILElIST)) {
    return Fail(service_error::kGeneral);
  }

  context.SetModes(false, false);
  context.HintKey("ID_HINT_RESETSDP");
  if (!ResetMobileSDP(context, record)) {
    context.ErrorKey("ID_ERROR_RESETSDP");
    return Fail(service_error::kReset);
  }
  if (record.BackupFirst == 0 && !BackupBelongsToDevice(context, *contents)) {
    return Fail(service_error::kGeneral);
  }
  NvBackupRecord backup;
  if (!RestoreWithRetries(context, record, backup, *contents)) return -1;
  context.Progress(kProgressDone);
  outcome_.SetLastErrorCode(service_error::kNone);
  return 0;
}

int32_t CDownloadService::RepairPendingSaharaImage(const ChannelContext& context,
                                                   PortRecord& record) {
  context.HintKey("ID_HINT_DOWNLOADARMPRG");
  const bool sahara = config_->ITEM_DL_armprg_type_Sahara != 0;
  const bool loaded = sahara ? SaharaLoadProgrammer(context) : LoadProgrammerDmss(context);
  if (!loaded) {
    context.ErrorKey("ID_ERROR_DOWNLOADARMPRG");
    return Fail(service_error::kProgrammerLoad);
  }
  if (!sahara) {
    context.HintKey("ID_HINT_JUMPTOARMPRG");
    context.Progress(1);
    if (!JumpToProgrammer(context, record)) {
      context.ErrorKey("ID_ERROR_JUMPTOARMPRG");
      return Fail(service_error::kProgrammerJump);
    }
  }
  if (!SecurityModeStep(context, 2) || !PartitionStep(context, 3)) return -1;
  if (!DownloadImageList(context, config_->ITEM_DOWNLOAD_URGFLIELIST)) {
    context.ErrorKey("ID_ERROR_DOWNLOADARMPRG");
    return Fail(service_error::kImages);
  }
  context.HintKey("ID_HINT_RESETSDP");
  if (!ResetMobileSDP(context, record)) {
    context.ErrorKey("ID_ERROR_RESETSDP");
    return Fail(service_error::kReset);
  }
  // The repair image list is not the whole firmware: the device needs a full run after it.
  return -1;
}

int32_t CDownloadService::Operation_BackupNV(PortRecord& record) {
  ChannelContext context = Channel(record.channel);
  // A fresh record for every backup: a MAC left from an earlier device must never be saved as
  // this device's when the MAC is not read.
  NvBackupRecord backup;
  const bool backed_up = BackupNV(context, backup);
  if (backup.device_backup != 0) DropPartitionOverride();
  if (!backed_up) return Fail(service_error::kGeneral);
  // Nothing was saved when the configuration saves no NV items: a MAC file without its folder
  // would land in the current directory.
  if (backup.nv_file.empty()) {
    outcome_.SetLastErrorCode(service_error::kNone);
    return 0;
  }
  const std::string mac_path =
      FolderOfPath(backup.nv_file) + std::string(backup_layout::kWifiMacFile);
  std::ofstream file = OpenPrivateFile(PathFromText(mac_path));
  if (!file) return Fail(service_error::kGeneral);
  file.write(backup.wifi_mac.data(), static_cast<std::streamsize>(backup.wifi_mac.size()));
  file.close();
  if (!file) return Fail(service_error::kGeneral);
  if (!SealTakenBackup(context, backup)) return Fail(service_error::kNvFile);
  outcome_.SetLastErrorCode(service_error::kNone);
  return 0;
}

int32_t CDownloadService::Operation_RestoreNV(PortRecord& record) {
  ChannelContext context = Channel(record.channel);
  // The whole backup is checked, and its owner, before the first byte is written.
  const auto contents = LoadEarlierBackup(context, record.backup_folder);
  if (!contents || !BackupBelongsToDevice(context, *contents)) {
    return Fail(service_error::kGeneral);
  }
  NvBackupRecord backup;
  if (!RestoreSavedData(context, backup, *contents)) return Fail(service_error::kGeneral);
  outcome_.SetLastErrorCode(service_error::kNone);
  context.HintKey("ID_SUCCESS_RESTORENV");
  return 0;
}

}  // namespace tandor
