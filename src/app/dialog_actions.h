// What DialogModel asks of the application: the device watcher, the upgrade worker, their run
// flags, and putting the device back when the window closes. The application owns the threads
// and the process-wide PortRecord; the model only decides when each is needed.
//
// Called from inside the model's reactions, with its lock held (see dialog_model.h).
#pragma once

namespace tandor {

class DialogActions {
 public:
  virtual ~DialogActions() = default;

  // Brings the device watcher to a safe point (between two of its steps, never inside a device
  // exchange) and keeps it there for good: it neither touches the device nor reports again.
  // Returns once the watcher is there; a second call returns at once.
  // It must not wait for a report the watcher is delivering to this model at that moment: that
  // report is queued behind the running reaction (the model's lock; on Windows the dialog's
  // thread), so waiting for it would never end. Let the watcher test its stop request before
  // each report and wait only for its device work.
  virtual void HoldWatcher() = 0;

  // Starts the upgrade worker thread and returns at once. UpgradeRunning() must be true from
  // the moment this returns, so that a close right after the click is refused.
  virtual void StartUpgrade() = 0;

  // The run flags. UpgradeRunning: from StartUpgrade until the worker has finished its closing
  // steps (the after-download steps and the "SaveNV" copy, which use the device's port), just
  // before it reports its result. WatcherRunning: from the watcher's start until its loop ends by
  // itself; a held watcher still counts as running, so a close after an upgrade puts the device
  // back once more.
  virtual bool UpgradeRunning() const = 0;
  virtual bool WatcherRunning() const = 0;

  // Opens the device's port on the PortRecord's channel and port, as the watcher does (InitPort).
  // true when it opened.
  virtual bool InitPort() = 0;
  // The after-download steps (AfterDownload) with a copy of the PortRecord, so that a device
  // left in a special mode is put back before the program ends.
  virtual void AfterDownload() = 0;
};

}  // namespace tandor
