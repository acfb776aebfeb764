/*
 * Upgrades several devices at once. FindDevicePorts lists the device COM numbers, and
 * AllDevicesRun::Run builds one DeviceRun per port. Run first identifies every device on parallel
 * threads, then picks a backup for each silent device on the calling thread, then upgrades in
 * parallel, and finally records in the port book the ports of each device whose data stayed in a
 * backup. The port claims carry through all these steps: each slot claims its port before its
 * DeviceRun is built, and a silent device's slot also claims the ports noted with its backup.
 */
#include "app/all_devices_run.h"

#include <algorithm>
#include <memory>
#include <set>
#include <thread>

#include "app/backup_candidates.h"
#include "app/download_port_book.h"
#include "config/path_text.h"
#include "platform/text_format.h"

namespace tandor {

namespace {

// An empty configured root falls back to the store's default root, the same rule StoreOf applies
// to an AppState.
BackupStore StoreOfEnvironment(const FleetEnvironment& environment) {
  return BackupStore(environment.backup_store_root.empty()
                         ? BackupStore::DefaultRoot()
                         : PathFromText(environment.backup_store_root));
}

// Counts only backups that have a manifest and are not yet restored; a folder without a manifest
// is never counted as waiting.
size_t UnrestoredCount(const BackupStore& store) {
  const std::vector<StoredBackup> stored = store.List();
  return static_cast<size_t>(std::ranges::count_if(
      stored, [](const StoredBackup& backup) { return backup.manifest && !backup.restored; }));
}

// Takes the first unrestored backup in the order List gives; empty when there is none.
std::string NewestUnrestored(const BackupStore& store) {
  for (const StoredBackup& backup : store.List()) {
    if (backup.manifest && !backup.restored) return backup.folder;
  }
  return {};
}

}  // namespace

std::vector<int32_t> FindDevicePorts(PortList& ports) {
  std::vector<PortInfo> present;
  // The return value is discarded; the ports come only from what Enumerate put into `present`.
  static_cast<void>(ports.Enumerate(present));
  // By number, not as the names sort as text ("COM11" before "COM7").
  const std::set<int32_t> numbers = DevicePortNumbers(present);
  std::vector<int32_t> found(numbers.begin(), numbers.end());
  // The set is ascending, so the highest numbers are dropped: with nine device ports COM3..COM11,
  // COM11 is left out.
  if (found.size() > kMaxDevices) found.resize(kMaxDevices);
  return found;
}

std::string BackupForSilentDevice(const FleetEnvironment& environment, int32_t com,
                                  bool only_silent, std::string& refusal) {
  const BackupStore store = StoreOfEnvironment(environment);
  // A folder noted for this COM number wins, however many backups wait and however many silent
  // devices there are.
  std::string folder = DownloadPortBook(store.root()).BackupFor(com);
  if (!folder.empty()) return folder;
  const size_t waiting = UnrestoredCount(store);
  if (waiting == 0) {
    refusal =
        Format("the device on COM%d is in download mode and no saved backup waits for it", com);
    return {};
  }
  // Without a note, the single waiting backup is taken only for the run's only silent device. With
  // two silent devices and one waiting backup, both are refused, since the backup cannot be
  // matched to either.
  if (only_silent && waiting == 1) return NewestUnrestored(store);
  refusal = Format(
      "the device on COM%d is in download mode and cannot say who it is; no saved backup is "
      "noted for its port: repair it alone with \"update --from-backup DIR\"",
      com);
  return {};
}

void ClaimNotedPorts(const FleetEnvironment& environment, PortClaims& claims, int slot,
                     const std::string& folder) {
  // Each claim's result is discarded, so one port that cannot be claimed does not stop the others.
  for (int32_t com : DownloadPortBook(StoreOfEnvironment(environment).root()).PortsOf(folder)) {
    static_cast<void>(claims.Claim(com, slot));
  }
}

bool NoteKeptBackup(const FleetEnvironment& environment, const PortClaims& claims,
                    const DeviceOutcome& outcome, std::string& error) {
  // Having nothing to record, because no backup was kept or its folder is unknown, counts as
  // success.
  if (!outcome.backup_kept || outcome.backup_folder.empty()) return true;
  std::vector<int32_t> ports = claims.PortsOf(outcome.slot);
  // The port the device was found on is added when the slot's claims lack it, so the book always
  // covers at least that port.
  if (std::ranges::find(ports, outcome.port) == ports.end()) ports.push_back(outcome.port);
  return DownloadPortBook(StoreOfEnvironment(environment).root())
      .Remember(ports, outcome.backup_folder, error);
}

std::vector<DeviceOutcome> AllDevicesRun::Run(const std::vector<int32_t>& ports) {
  // Ports past kMaxDevices are ignored, so the outcomes hold at most kMaxDevices entries.
  const size_t count = std::min(ports.size(), kMaxDevices);
  std::vector<std::unique_ptr<DeviceRun>> devices;
  for (size_t slot = 0; slot < count; ++slot) {
    // Each slot claims its port before its DeviceRun is made, as the DeviceRun constructor
    // requires.
    claims_.Claim(ports[slot], static_cast<int>(slot));
    devices.push_back(std::make_unique<DeviceRun>(environment_, claims_, static_cast<int>(slot),
                                                  ports[slot], listener_));
  }
  // Runs `body` once per slot, each on its own thread, and returns only after all threads have
  // joined; each body writes only its own slot's entries.
  auto each_device = [&](auto body) {
    std::vector<std::thread> threads;
    for (size_t slot = 0; slot < count; ++slot)
      threads.emplace_back(body, slot);
    for (std::thread& thread : threads)
      thread.join();
  };

  // Who each device is, before any of them starts: the silent ones' backups depend on all.
  std::vector<char> identified(count, 0);
  // The flags are char rather than vector<bool>: vector<bool> packs bits, so threads writing
  // different slots would race on shared bytes.
  each_device([&](size_t slot) { identified[slot] = devices[slot]->Identify() ? 1 : 0; });
  // The count includes devices whose Identify failed: their versions and IMEI stay empty, so they
  // count as silent too.
  const auto silent = std::ranges::count_if(devices, [](const auto& d) { return d->Silent(); });

  std::vector<DeviceOutcome> outcomes(count);
  std::vector<char> refused(count, 0);
  // The choice runs on this thread, slot by slot, so backup choices and extra claims never
  // interleave; a device whose Identify failed is skipped here, and its Upgrade reports the setup
  // error.
  for (size_t slot = 0; slot < count; ++slot) {
    if (identified[slot] == 0 || !devices[slot]->Silent()) continue;
    std::string refusal;
    const std::string folder =
        BackupForSilentDevice(environment_, ports[slot], silent == 1, refusal);
    if (folder.empty()) {
      // A refused device gets result -1 and is left out of the upgrade threads below.
      outcomes[slot] = devices[slot]->Skip(-1, refusal);
      refused[slot] = 1;
    } else {
      devices[slot]->UseBackup(folder);
      ClaimNotedPorts(environment_, claims_, static_cast<int>(slot), folder);
    }
  }
  // Refused slots keep the Skip outcome set above.
  each_device([&](size_t slot) {
    if (refused[slot] == 0) outcomes[slot] = devices[slot]->Upgrade();
  });
  // Runs after every upgrade thread has joined, one outcome at a time.
  for (DeviceOutcome& outcome : outcomes) {
    std::string error;
    if (!NoteKeptBackup(environment_, claims_, outcome, error)) {
      // A failure to record is appended to the reason: reason "timeout" and error "disk full" give
      // "timeout; disk full".
      outcome.reason += outcome.reason.empty() ? error : "; " + error;
    }
  }
  return outcomes;
}

}  // namespace tandor
