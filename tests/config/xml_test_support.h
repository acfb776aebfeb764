// Loading documents from bytes through a real file, as the system does.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "config/xml_doc.h"
#include "tmp_dir.h"

namespace tandor::testing {

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

class XmlFile {
 public:
  explicit XmlFile(const std::string& bytes) { WriteBytes(path(), bytes); }
  std::string path() const { return (dir_.path() / "doc.xml").string(); }

 private:
  TmpDir dir_;
};

}  // namespace tandor::testing
