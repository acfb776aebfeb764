#include "platform/posix/registry_port_list.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace tandor {

bool RegistryPortList::Enumerate(std::vector<PortInfo>& ports) {
  namespace fs = std::filesystem;
  ports.clear();
  std::error_code error;
  if (!fs::is_directory(directory_, error)) return true;
  for (fs::directory_iterator it(directory_, error), end; !error && it != end;
       it.increment(error)) {
    if (!it->is_symlink(error)) continue;
    const fs::path target = fs::read_symlink(it->path(), error);
    if (error) {
      error.clear();
      continue;  // removed while we looked: the port has just gone away
    }
    ports.push_back(PortInfo{it->path().filename().string(), target.string()});
  }
  if (error) {
    ports.clear();
    return false;
  }
  std::sort(ports.begin(), ports.end(),
            [](const PortInfo& a, const PortInfo& b) { return a.name < b.name; });
  return true;
}

}  // namespace tandor
