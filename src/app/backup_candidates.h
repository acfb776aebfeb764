// The unrestored backups a run may finish an interrupted upgrade from: those of the store whose
// writing ended (they have a manifest) and that were not restored yet, and the work folder's
// "SaveNV" copy unless it is one of them or was restored. Newest first.
#pragma once

#include <string>
#include <vector>

#include "app/app_state.h"
#include "package/backup_store.h"
#include "package/device_identity.h"
#include "service/download_service.h"

namespace tandor {

struct BackupCandidate {
  std::string folder;
  DeviceIdentity identity;  // as the backup tells it; empty when it cannot be read
  std::string taken_at;     // UTC; empty for a backup without a manifest
  std::string firmware;     // the device's build version when it was taken; may be empty
};

// The store of saved backups the state names.
BackupStore StoreOf(const AppState& state);
// The work folder's "SaveNV" folder, as a folder text.
std::string SaveNvFolder(const AppState& state);

std::vector<BackupCandidate> UnrestoredBackups(const AppState& state, CDownloadService& service);

// The candidate for a folder the user named; nothing there that is a backup gives a candidate
// whose identity is empty (the service's check then names what is wrong).
BackupCandidate CandidateOf(const std::string& folder, CDownloadService& service, int channel);

}  // namespace tandor
