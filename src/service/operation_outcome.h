// How the service's last operation ended beyond its result: the step that failed, why in words,
// and whether it took a backup. Written by the operation's steps, read by the caller afterwards.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace tandor {

class OperationOutcome {
 public:
  // Cleared when an operation starts.
  void Clear();

  // The LastErrorCode of the failing step (service_error::k...).
  int32_t LastErrorCode() const { return last_error_code_.load(); }
  void SetLastErrorCode(int32_t code) { last_error_code_.store(code); }
  // Why the operation failed, in one English line a user can act on, where the failing step knows
  // more than its error code says; empty otherwise.
  std::string FailureReason() const;
  void SetFailureReason(std::string reason);
  // Whether the operation took a backup of the device (a full download whose backup step
  // finished): only then is the backup folder worth keeping after a failure.
  bool BackupTaken() const { return backup_taken_.load(); }
  void SetBackupTaken(bool taken) { backup_taken_.store(taken); }

 private:
  std::atomic<int32_t> last_error_code_{0};
  std::atomic<bool> backup_taken_{false};
  mutable std::mutex reason_lock_;
  std::string failure_reason_;
};

}  // namespace tandor
