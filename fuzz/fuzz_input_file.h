// The one input file of a fuzzing process, for targets whose parser reads a file by its path:
// each input is written to it before the call, and it is removed when the process ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace tandor::fuzz {

class InputFile {
 public:
  // `name` tells the targets' files apart; `extension` is the parser's usual one (".xml").
  InputFile(const std::string& name, const std::string& extension)
      : path_(std::filesystem::temp_directory_path() /
              ("tandor-" + name + "-" + std::to_string(std::random_device()()) + extension)) {}
  ~InputFile() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Replaces the file's contents with `size` bytes at `data`; returns its path.
  const std::filesystem::path& Write(const uint8_t* data, size_t size) const {
    std::ofstream file(path_, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path_;
  }

 private:
  std::filesystem::path path_;
};

}  // namespace tandor::fuzz
