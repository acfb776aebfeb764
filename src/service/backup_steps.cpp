/*
 * Carries out three backup steps for one channel's operation: sealing a backup just taken, loading
 * an earlier backup, and checking that a backup may go to the device on the channel.
 * SealTakenBackup writes the manifest through SealBackup first and only then reads the folder back
 * through LoadBackup, so what it returns and reports is the backup as read from disk, not as it
 * was written. Every failure goes through FailWith to both the log and the operation's failure
 * reason, and the step returns nothing or false. ReportContents turns loaded contents into a
 * DataReport tagged kSaved or kLoaded.
 */
#include "service/backup_steps.h"

#include "platform/text_format.h"
#include "service/backup_check.h"
#include "service/backup_layout.h"
#include "service/backup_seal.h"
#include "service/channel_context.h"
#include "service/device_identity_read.h"
#include "service/nv_backup_file.h"

namespace tandor {

namespace {

// The same text reaches the log and the failure reason, so the user sees the cause in both places.
void FailWith(const ChannelContext& context, const std::string& reason) {
  context.Log(reason);
  context.SetFailureReason(reason);
}

// Reports what `contents` holds: the NV items that were read when it was taken (the others go
// back to no device), its EFS item files and calibration files.
void ReportContents(const ChannelContext& context, DataStep step, const BackupContents& contents) {
  DataReport data;
  data.step = step;
  data.folder = contents.folder;
  for (const NvFileRecord& record : NvFileRecords(contents.nv_file)) {
    // Only records of status 0 count as read; for example, records with statuses 0, 0 and 5 give
    // nv_items 2.
    if (NvFileRecordStatus(record) == 0) ++data.nv_items;
  }
  data.efs_files = static_cast<int32_t>(contents.efs_items.size());
  data.cal_files = static_cast<int32_t>(contents.wifi_cal_files.size());
  context.ReportData(data);
}

}  // namespace

std::optional<BackupContents> SealTakenBackup(const ChannelContext& context,
                                              const NvBackupRecord& record) {
  // The backup folder is the one holding the record's NV file, and the manifest covers whatever
  // files are in it at this moment.
  const std::string folder = FolderOfPath(record.nv_file);
  DeviceIdentity device = ReadDeviceIdentity(context);
  // A MAC the backup itself read overrides the one the identity read gave; an empty one leaves the
  // read value in place.
  if (!record.WifiMacText().empty()) device.wifi_mac = std::string(record.WifiMacText());
  device = device.Known();
  std::string problem;
  // The wall time at sealing becomes the backup's taken time.
  if (!SealBackup(folder, context.channel(), context.config(), device, context.clock().WallTime(),
                  problem)) {
    FailWith(context, Format("The backup in %s could not be completed: %s", folder.c_str(),
                             problem.c_str()));
    return std::nullopt;
  }
  // Loading back after a successful seal catches files that the manifest names but that do not
  // check out on disk.
  auto contents = LoadBackup(folder, context.channel(), context.config(), problem);
  if (!contents) {
    FailWith(context, Format("The backup just taken in %s does not read back whole: %s",
                             folder.c_str(), problem.c_str()));
    return std::nullopt;
  }
  context.Log(
      Format("Backup of %s sealed in %s", DescribeIdentity(device).c_str(), folder.c_str()));
  ReportContents(context, DataStep::kSaved, *contents);
  return contents;
}

std::optional<BackupContents> LoadEarlierBackup(const ChannelContext& context,
                                                const std::string& folder) {
  std::string problem;
  auto contents = LoadBackup(folder, context.channel(), context.config(), problem);
  if (!contents) {
    FailWith(context,
             Format("The backup in %s cannot be restored: %s. Nothing was written to the device",
                    folder.c_str(), problem.c_str()));
    return std::nullopt;
  }
  // Warnings reach the log only for a backup that loaded; a failed load leaves them unreported.
  for (const std::string& warning : contents->warnings)
    context.Log(warning);
  ReportContents(context, DataStep::kLoaded, *contents);
  return contents;
}

bool BackupBelongsToDevice(const ChannelContext& context, const BackupContents& backup) {
  // The lasting identity is compared here, not the identity the seal step reads.
  const DeviceIdentity device = ReadLastingIdentity(context);
  // Any result other than kDifferent lets the restore go ahead; only a clear mismatch stops it.
  if (CompareIdentities(device, backup.identity) != IdentityMatch::kDifferent) return true;
  FailWith(context,
           Format("The backup in %s belongs to another device (%s), not to this one (%s): nothing "
                  "of it was written",
                  backup.folder.c_str(), DescribeIdentity(backup.identity).c_str(),
                  DescribeIdentity(device).c_str()));
  return false;
}

}  // namespace tandor
