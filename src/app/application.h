// Application: the threads behind the dialog, as both front ends run them. It starts the device
// watcher, holds it and starts the upgrade worker when asked, and puts the device back when the
// window closes: DialogActions for DialogModel.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "app/app_context.h"
#include "app/device_watcher.h"
#include "app/dialog_actions.h"
#include "app/upgrade_worker.h"

namespace tandor {

class Application final : public DialogActions {
 public:
  explicit Application(AppContext context);
  // Holds the watcher, lets its thread end and waits for both threads.
  ~Application() override;
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Starts the device watcher's thread (start-up's last step).
  void StartWatcher();
  // Whether a started upgrade worker has finished (its result reported).
  bool UpgradeFinished() const { return upgrade_finished_.load(); }
  // Waits until a started upgrade worker has finished; its result then.
  int32_t WaitForUpgrade();
  // Whether the finished upgrade failed and left the device's data in a saved backup, and where.
  bool BackupSaved() const { return worker_.BackupSaved(); }
  std::string KeptBackup() const { return worker_.KeptBackup(); }

  // DialogActions
  void HoldWatcher() override;
  void StartUpgrade() override;
  bool UpgradeRunning() const override;
  bool WatcherRunning() const override;
  bool InitPort() override;
  void AfterDownload() override;

 private:
  AppContext context_;
  DeviceWatcher watcher_;
  UpgradeWorker worker_;
  std::thread watcher_thread_;
  std::thread worker_thread_;
  std::atomic<int32_t> result_{-1};
  std::atomic<bool> upgrade_finished_{false};
};

}  // namespace tandor
