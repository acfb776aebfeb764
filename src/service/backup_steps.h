// The steps of the flows that guard the user's data: a backup just taken is sealed and read back
// before anything is flashed; an earlier backup is loaded and checked whole before the first byte
// goes to the device, and goes back only to the device it came from.
#pragma once

#include <optional>
#include <string>

#include "service/backup_contents.h"
#include "service/nv_backup_record.h"

namespace tandor {

class ChannelContext;

// Seals the backup `record` was taken into (its manifest) and loads it back, checked, as the
// restore will write it. nothing: the backup is not whole; the failure reason is set.
std::optional<BackupContents> SealTakenBackup(const ChannelContext& context,
                                              const NvBackupRecord& record);

// Loads and checks the earlier backup in `folder`. nothing: the failure reason names the file and
// what is wrong with it.
std::optional<BackupContents> LoadEarlierBackup(const ChannelContext& context,
                                                const std::string& folder);

// Whether the device on the channel may get `backup`: false (the failure reason names both) when
// the device tells an identity that differs from the backup's.
[[nodiscard]] bool BackupBelongsToDevice(const ChannelContext& context,
                                         const BackupContents& backup);

}  // namespace tandor
