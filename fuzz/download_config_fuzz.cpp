// DownloadServiceConfig::Load on any file contents.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "config/download_service_config.h"

namespace {

// One input file per fuzzing process, removed when it ends.
class InputFile {
 public:
  InputFile()
      : path_(std::filesystem::temp_directory_path() /
              ("tandor-config-fuzz-" + std::to_string(std::random_device()()) + ".xml")) {}
  ~InputFile() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

const std::filesystem::path& InputPath() {
  static const InputFile file;
  return file.path();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    std::ofstream file(InputPath(), std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  tandor::DownloadServiceConfig config;
  const int32_t result = config.Load(InputPath().string());
  if (result != 0 && result != 1) __builtin_trap();
  if (result == 0 && (config.loaded != 0 || config.LoadError().empty())) __builtin_trap();
  for (const auto& entry : config.ITEM_DOWNLOAD_FILElIST) {
    if (entry.weight < 2 && entry.weight >= 0) __builtin_trap();
  }
  return 0;
}
