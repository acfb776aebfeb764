/*
 * Clears the failure reason and the backup flag but leaves the last error code as it was; a mutex
 * guards the reason string.
 */
#include "service/operation_outcome.h"

#include <utility>

namespace tandor {

void OperationOutcome::Clear() {
  SetFailureReason({});
  SetBackupTaken(false);
}

std::string OperationOutcome::FailureReason() const {
  std::lock_guard guard(reason_lock_);
  return failure_reason_;
}

void OperationOutcome::SetFailureReason(std::string reason) {
  std::lock_guard guard(reason_lock_);
  failure_reason_ = std::move(reason);
}

}  // namespace tandor
