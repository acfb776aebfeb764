#include "platform/port_holders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace tandor {
namespace {

namespace fs = std::filesystem;

const fs::path kProc = "/proc";

bool IsProcessFolder(const std::string& name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c));
  });
}

// The same device: a character device by its device number (another node of it counts too),
// anything else by its inode.
bool SameFile(const struct stat& a, const struct stat& b) {
  if (S_ISCHR(a.st_mode)) return S_ISCHR(b.st_mode) && a.st_rdev == b.st_rdev;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether any open descriptor of the process behind `process` refers to `wanted`. A process that
// ends meanwhile, or that we may not look into, holds nothing we can see.
bool HoldsOpen(const fs::path& process, const struct stat& wanted) {
  std::error_code error;
  for (fs::directory_iterator it(process / "fd", error), end; !error && it != end;
       it.increment(error)) {
    struct stat target {};
    if (::stat(it->path().c_str(), &target) == 0 && SameFile(wanted, target)) return true;
  }
  return false;
}

std::string ProgramName(const fs::path& process) {
  std::ifstream in(process / "comm");
  std::string name;
  std::getline(in, name);
  return name;
}

}  // namespace

std::vector<PortHolder> FindPortHolders(const std::string& device_path) {
  struct stat wanted {};
  if (::stat(device_path.c_str(), &wanted) != 0) return {};
  std::vector<PortHolder> holders;
  std::error_code error;
  for (fs::directory_iterator it(kProc, error), end; !error && it != end; it.increment(error)) {
    const std::string pid = it->path().filename().string();
    if (!IsProcessFolder(pid) || !HoldsOpen(it->path(), wanted)) continue;
    holders.push_back(PortHolder{static_cast<int>(std::strtol(pid.c_str(), nullptr, 10)),
                                 ProgramName(it->path())});
  }
  std::sort(holders.begin(), holders.end(),
            [](const PortHolder& a, const PortHolder& b) { return a.pid < b.pid; });
  return holders;
}

std::vector<PortHolder> OtherPortHolders(const std::string& device_path) {
  std::vector<PortHolder> holders = FindPortHolders(device_path);
  const int self = static_cast<int>(::getpid());
  std::erase_if(holders, [self](const PortHolder& holder) { return holder.pid == self; });
  return holders;
}

}  // namespace tandor
