#include "service/backup_layout.h"

#include "platform/text_format.h"

namespace tandor {

namespace {
constexpr size_t kItemFileNameDigits = 8;
}  // namespace

std::string NvBackupFileName(int channel) {
  return Format("Channel%d.nv", channel);
}

std::string FolderOfPath(const std::string& path) {
  const size_t slash = path.rfind('\\');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string EfsItemFileName(int32_t id) {
  return Format("%08d", id);
}

std::optional<int32_t> EfsItemFileId(std::string_view name) {
  if (name.size() != kItemFileNameDigits) return std::nullopt;
  int32_t id = 0;
  for (char digit : name) {
    if (digit < '0' || digit > '9') return std::nullopt;
    id = id * 10 + (digit - '0');
  }
  return id;
}

}  // namespace tandor
