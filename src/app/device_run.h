// DeviceRun: one device of a run over several devices (update --all, the station), with every
// piece of state of its own: its own download service (own configuration, backup folder and
// outcome; the device works on the service's channel 0, so that its backup files carry the names
// every other run of the tool reads), its own application state and upgrade worker, and its own
// view of the ports (port_claims.h). The only things it shares with the other devices are the
// port claims, the process-wide port-switch lock and the store of saved backups, each safe for
// use from several threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "app/app_state.h"
#include "app/port_claims.h"
#include "app/upgrade_worker.h"
#include "package/package_manifest.h"
#include "platform/clock.h"
#include "platform/launcher.h"
#include "service/download_service.h"

namespace tandor {

// What every device of a run is made with.
struct FleetEnvironment {
  Clock& clock;
  PortList& ports;  // every present port
  SerialPortFactory make_port;
  const PackageManifest* package_manifest = nullptr;
  Launcher& launcher;
  std::string work_folder;  // prepared by start-up, ending with the separator
  std::string config_path;
  std::string backup_store_root;  // empty: the user's state folder
  std::string message_file;       // empty: none (the service's own texts stay empty)
  bool design_waits = false;  // the design's fixed device waits, whatever the configuration says
};

// What is known of a device while it runs.
struct DeviceSnapshot {
  int slot = 0;          // 0 .. 7, the device's place in the run (its "channel" to the user)
  int32_t port = 0;      // the COM number it was last seen on
  std::string identity;  // "IMEI ..." or "unknown device"
  std::string imei;      // empty: not known
  std::string phase;
  int32_t percent = 0;
};

struct DeviceOutcome {
  int slot = 0;
  int32_t port = 0;  // where it was found
  std::string imei;
  std::string identity;
  std::string old_firmware;
  std::string new_firmware;
  int32_t result = -1;        // as REPORT_RESULT
  bool already_done = false;  // upgraded earlier in this station's run: nothing was done
  std::string reason;
  std::string backup_folder;  // the backup the run took or used; empty: none
  bool backup_kept = false;   // the device's data waits in backup_folder
  int32_t last_error_code = 0;
  uint64_t duration_ms = 0;
};

class DeviceListener {
 public:
  virtual ~DeviceListener() = default;
  // Every report of a device's run, with what is known of the device then. Called from the
  // device's own thread: several devices report at the same time.
  virtual void OnReport(const DeviceSnapshot& device, const ReportRecord& report) = 0;
};

class DeviceRun final : private ReportSink {
 public:
  // The device on COM `port`, which `claims` must already give to `slot`.
  DeviceRun(const FleetEnvironment& environment, PortClaims& claims, int slot, int32_t port,
            DeviceListener& listener);
  ~DeviceRun() override;
  DeviceRun(const DeviceRun&) = delete;
  DeviceRun& operator=(const DeviceRun&) = delete;

  // Reads who the device is and what it runs, as the dialog's watcher does. false: the service
  // could not be set up (the outcome says why).
  bool Identify();
  // A device in download mode: it answers neither its IMEI nor its version.
  bool Silent() const;
  std::string Imei() const { return state_.DeviceImei(); }
  // The backup a silent device is repaired from; until the device says who it is, it goes by the
  // identity the backup names (the service refuses the restore if the device turns out another).
  void UseBackup(const std::string& folder);

  // The upgrade worker's whole run; the outcome. A device that runs the package's firmware already
  // and whose data waits in no backup is not touched: it is done (result 0, already_done).
  DeviceOutcome Upgrade();
  // The outcome of a device that is not upgraded: `result` with `reason`.
  DeviceOutcome Skip(int32_t result, std::string reason, bool already_done = false);

  DeviceSnapshot Snapshot() const;

 private:
  void Deliver(const ReportRecord& report) override;
  DeviceOutcome Outcome() const;
  // The device runs the package's firmware and no unrestored backup of it waits.
  bool UpToDate();
  void Announce(std::string phase);

  const FleetEnvironment environment_;
  ClaimedPortList ports_;
  DeviceListener& listener_;
  AppState state_;
  std::unique_ptr<CDownloadService> service_;
  std::unique_ptr<UpgradeWorker> worker_;
  std::string setup_error_;
  std::string backup_imei_;  // of the backup a silent device is repaired from
  uint32_t started_ms_ = 0;
  mutable std::mutex snapshot_lock_;
  DeviceSnapshot snapshot_;
};

}  // namespace tandor
