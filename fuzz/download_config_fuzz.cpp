// DownloadServiceConfig::Load on any file contents.
#include <cstddef>
#include <cstdint>

#include "config/download_service_config.h"
#include "fuzz_input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Static, so each process writes every input to one file, which the InputFile destructor removes
  // when the process ends.
  static const tandor::fuzz::InputFile input("config-fuzz", ".xml");
  const auto& path = input.Write(data, size);
  tandor::DownloadServiceConfig config;
  const int32_t result = config.Load(path.string());
  // Load must report only 0 or 1.
  if (result != 0 && result != 1) __builtin_trap();
  // A result of 0 must leave loaded at 0 and a non-empty LoadError.
  if (result == 0 && (config.loaded != 0 || config.LoadError().empty())) __builtin_trap();
  for (const auto& entry : config.ITEM_DOWNLOAD_FILElIST) {
    // An entry weight of 0 or 1 traps; negative weights and weights of 2 or more pass.
    if (entry.weight < 2 && entry.weight >= 0) __builtin_trap();
  }
  return 0;
}
