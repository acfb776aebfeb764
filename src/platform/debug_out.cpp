#include "platform/debug_out.h"

#include <atomic>
#include <cstdio>
#include <string>

namespace tandor {
namespace {

std::atomic<bool> verbose{false};

}  // namespace

void DebugOut(std::string_view text) {
  DebugOutToSystem(text);
  if (!verbose.load()) return;
  // One write per line, so that texts from two threads do not interleave.
  std::string line(text);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void SetDebugOutVerbose(bool on) {
  verbose.store(on);
}

bool DebugOutVerbose() {
  return verbose.load();
}

}  // namespace tandor
