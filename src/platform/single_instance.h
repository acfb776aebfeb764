// One running copy of the program per user. Windows: a named mutex (CreateMutexW), which tells
// whether the name was taken before (ERROR_ALREADY_EXISTS); POSIX: an exclusive flock on a lock
// file named after it in the user's lock folder: $XDG_RUNTIME_DIR when that is the user's folder,
// else /tmp/tandor-update-<user id> (made 0700, used only when it is the user's own folder and not
// a link), never TMPDIR, so that copies started with different TMPDIR values see each other.
// For tests only, the environment variable TANDOR_LOCK_DIR (an absolute path) names the lock
// folder instead. The claim lasts as long as the object; the system releases it when the process
// ends.
#pragma once

#include <memory>
#include <string>

namespace tandor {

class SingleInstance {
 public:
  // Claims `name`. A claim the system cannot make at all (no lock file can be there, no mutex)
  // is not counted as another instance: the program then runs. A lock file that is there but
  // cannot be opened counts as another instance, as its holder cannot be known.
  explicit SingleInstance(const std::string& name);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // true when another holder of the name, in this or another process, was there first.
  bool AlreadyRunning() const { return already_running_; }

 private:
  struct Handle;
  std::unique_ptr<Handle> handle_;
  bool already_running_ = false;
};

}  // namespace tandor
