#include "service/backup_steps.h"

#include "platform/text_format.h"
#include "service/backup_check.h"
#include "service/backup_layout.h"
#include "service/backup_seal.h"
#include "service/device_identity_read.h"
#include "service/download_service.h"

namespace tandor {

namespace {

void FailWith(CDownloadService& service, int channel, const std::string& reason) {
  service.ReportLog(channel, reason);
  service.SetFailureReason(reason);
}

}  // namespace

std::optional<BackupContents> SealTakenBackup(CDownloadService& service, int channel,
                                              const NvBackupRecord& record) {
  const std::string folder = FolderOfPath(record.nv_file);
  DeviceIdentity device = ReadDeviceIdentity(service, channel);
  if (!record.WifiMacText().empty()) device.wifi_mac = std::string(record.WifiMacText());
  device = device.Known();
  std::string problem;
  if (!SealBackup(folder, channel, service.config(), device, service.clock().WallTime(), problem)) {
    FailWith(
        service, channel,
        Format("The backup in %s could not be completed: %s", folder.c_str(), problem.c_str()));
    return std::nullopt;
  }
  auto contents = LoadBackup(folder, channel, service.config(), problem);
  if (!contents) {
    FailWith(service, channel,
             Format("The backup just taken in %s does not read back whole: %s", folder.c_str(),
                    problem.c_str()));
    return std::nullopt;
  }
  service.ReportLog(channel, Format("Backup of %s sealed in %s", DescribeIdentity(device).c_str(),
                                    folder.c_str()));
  return contents;
}

std::optional<BackupContents> LoadEarlierBackup(CDownloadService& service, int channel,
                                                const std::string& folder) {
  std::string problem;
  auto contents = LoadBackup(folder, channel, service.config(), problem);
  if (!contents) {
    FailWith(service, channel,
             Format("The backup in %s cannot be restored: %s. Nothing was written to the device",
                    folder.c_str(), problem.c_str()));
    return std::nullopt;
  }
  for (const std::string& warning : contents->warnings)
    service.ReportLog(channel, warning);
  return contents;
}

bool BackupBelongsToDevice(CDownloadService& service, int channel, const BackupContents& backup) {
  const DeviceIdentity device = ReadLastingIdentity(service, channel);
  if (CompareIdentities(device, backup.identity) != IdentityMatch::kDifferent) return true;
  FailWith(service, channel,
           Format("The backup in %s belongs to another device (%s), not to this one (%s): nothing "
                  "of it was written",
                  backup.folder.c_str(), DescribeIdentity(backup.identity).c_str(),
                  DescribeIdentity(device).c_str()));
  return false;
}

}  // namespace tandor
