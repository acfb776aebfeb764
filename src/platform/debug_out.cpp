#include "platform/debug_out.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

namespace tandor {
namespace {

std::atomic<bool> verbose{false};
std::mutex copy_mutex;
DebugOutCopy* copy_target = nullptr;

}  // namespace

void DebugOut(std::string_view text) {
  DebugOutToSystem(text);
  {
    std::lock_guard lock(copy_mutex);
    if (copy_target != nullptr) copy_target->Write(text);
  }
  if (!verbose.load()) return;
  // One write per line, so that texts from two threads do not interleave.
  std::string line(text);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void SetDebugOutCopy(DebugOutCopy* copy) {
  std::lock_guard lock(copy_mutex);
  copy_target = copy;
}

void SetDebugOutVerbose(bool on) {
  verbose.store(on);
}

bool DebugOutVerbose() {
  return verbose.load();
}

}  // namespace tandor
