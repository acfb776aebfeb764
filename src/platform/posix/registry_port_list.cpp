#include "platform/posix/registry_port_list.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/port_problem.h"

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
    // A relative target is relative to the registry, as the system follows it.
    const fs::path device = target.is_absolute() ? target : it->path().parent_path() / target;
    ports.push_back(PortInfo{it->path().filename().string(), device.string(),
                             ExaminePortNode(device.string())});
  }
  if (error) {
    ports.clear();
    return false;
  }
  std::sort(ports.begin(), ports.end(),
            [](const PortInfo& a, const PortInfo& b) { return ComNumberOrder(a.name, b.name); });
  return true;
}

}  // namespace tandor
