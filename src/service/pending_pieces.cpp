// Phases of the flows that are still being built. Each returns failure until its own source
// replaces it here.
#include "service/after_download.h"
#include "service/channel_probe.h"
#include "service/dmss_programmer.h"
#include "service/download_service.h"
#include "service/efs_item_files.h"
#include "service/image_list.h"
#include "service/nv_backup.h"
#include "service/nv_restore.h"
#include "service/programmer_entry.h"

namespace tandor {

// --- channel probing
int32_t ProbeChannel(CDownloadService&, int, int, std::string& summary) {
  // The summary is emptied before -1 is returned, so no text from an earlier probe travels with
  // the failed result.
  summary.clear();
  return -1;
}
bool DetectPhoneMode(CDownloadService&, int, VersionBlock&) {
  return false;
}

// --- NV backup
bool BackupNV(CDownloadService&, const PortRecord&, NvBackupRecord&) {
  // Every NV backup step here returns false, and the NvBackupRecord is left as the caller passed
  // it.
  return false;
}
bool ReadBarcode(CDownloadService&, NvBackupRecord&, int) {
  return false;
}
bool BackupNvOnDevice(CDownloadService&, bool, int) {
  return false;
}
bool BackupNvFile(CDownloadService&, std::string&, int, bool) {
  return false;
}
bool DeviceWifiCalFiles(CDownloadService&, int, uint8_t) {
  return false;
}

// --- EFS item files
int BackupEfsItemFiles(CDownloadService&, int, const std::string&) {
  // The EFS steps return 0 and never touch the path or output string they are given.
  return 0;
}
int GetEfsFile(CDownloadService&, int, const std::string&, std::string_view, std::string_view,
               std::string&) {
  return 0;
}
int BackupWifiCalFiles(CDownloadService&, const std::string&, int) {
  return 0;
}
// Does nothing: the folder tree stays on disk.
void DeleteFolderTree(const std::string&) {}
// Every status, known or not, gives the same text.
std::string_view NvResultText(int16_t) {
  return "Unknown status!";
}

// --- NV restore
bool RestoreSavedData(CDownloadService&, int, NvBackupRecord&) {
  // These restore overloads take a CDownloadService and a channel number rather than a
  // ChannelContext, and return false without writing anything.
  return false;
}
bool RestoreNv(CDownloadService&, int, NvBackupRecord&) {
  return false;
}
bool RestoreNvFile(CDownloadService&, int, const std::string&) {
  return false;
}
bool RestoreNvRecord(CDownloadService&, int, const NvFileRecord&) {
  return false;
}
bool PutEfsItemFile(CDownloadService&, int, const std::string&, std::string_view,
                    std::string_view) {
  return false;
}

// --- after download
int ResetMobileSDP(CDownloadService&, PortRecord&) {
  // Returns 0 and leaves the PortRecord unchanged.
  return 0;
}
// AfterDownload alone returns 1, and it takes its PortRecord by value, so nothing it does could
// reach the caller's record.
int AfterDownload(CDownloadService&, PortRecord) {
  return 1;
}
int ResetMobileDMP(CDownloadService&, const PortRecord&) {
  // Returns -1, the same value ProbeChannel gives.
  return -1;
}

// --- programmer entry (download-mode switch, Sahara)
int EnterProgrammer(CDownloadService&, PortRecord&) {
  // The programmer-entry functions all return 0 without opening a port.
  return 0;
}
int EnterDownloadMode(CDownloadService&, PortRecord&) {
  return 0;
}
int SaharaLoadProgrammer(CDownloadService&, int) {
  return 0;
}

// --- DMSS programmer
bool LoadProgrammerDmss(CDownloadService&, int) {
  return false;
}
bool JumpToProgrammer(CDownloadService&, PortRecord&) {
  return false;
}

// --- security mode, partition table, image lists
bool SecurityModeStep(CDownloadService&, int, int32_t) {
  // The security mode, partition and image-list steps return false without sending anything to the
  // device.
  return false;
}
bool PartitionStep(CDownloadService&, int, int32_t) {
  return false;
}
bool SendPartitionTable(CDownloadService&, int, bool) {
  return false;
}
bool WriteMainImageList(CDownloadService&, int) {
  return false;
}
bool DownloadImageList(CDownloadService&, const PortRecord&) {
  return false;
}
bool DownloadBody(CDownloadService&, PortRecord&) {
  return false;
}

}  // namespace tandor
