#include "platform/user_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace tandor {
namespace {

// An environment variable's value when it is an absolute path, else empty (the XDG rule: a
// relative value is ignored).
std::filesystem::path AbsoluteFromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return {};
  return value;
}

std::filesystem::path HomeFolder() {
  std::filesystem::path home = AbsoluteFromEnvironment("HOME");
  if (!home.empty()) return home;
  const passwd* entry = ::getpwuid(::getuid());
  if (entry == nullptr || entry->pw_dir == nullptr || entry->pw_dir[0] != '/') return {};
  return entry->pw_dir;
}

}  // namespace

std::filesystem::path UserStateFolder() {
  std::filesystem::path state = AbsoluteFromEnvironment("XDG_STATE_HOME");
  if (state.empty()) {
    const std::filesystem::path home = HomeFolder();
    if (home.empty()) return {};
    state = home / ".local" / "state";
  }
  return state / "tandor-update";
}

}  // namespace tandor
