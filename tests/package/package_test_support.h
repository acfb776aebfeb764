// Helpers of the package tests: resources held in memory, files as texts, and the trace.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "package/package_manifest.h"
#include "package/package_table.h"
#include "platform/code_page.h"
#include "platform/debug_out.h"
#include "platform/resources.h"
#include "platform/sha256.h"

namespace tandor::testing {

// download.xml, the last file of the package.
inline constexpr int kConfigurationId = kPackageFiles.back().resource_id;

// Resources kept in memory: by default every package file, each with its own small content.
class FakeResources final : public Resources {
 public:
  // Every package file holds "<name> of the package"; download.xml holds `configuration`.
  static FakeResources Package(const std::string& configuration) {
    FakeResources resources;
    for (const PackageFile& file : kPackageFiles) {
      resources.Set(file.resource_id, std::string(file.name) + " of the package");
    }
    resources.Set(kConfigurationId, configuration);
    resources.SetManifest();
    return resources;
  }

  // The package manifest of the package files held now, as the build records it.
  void SetManifest() {
    std::string text = "tandor-package-manifest 1\nfirmware TEST_FIRMWARE_V1\n";
    for (const PackageFile& file : kPackageFiles) {
      const auto blob = blobs_.find(file.resource_id);
      if (blob == blobs_.end()) continue;
      text += "file " + std::string(file.name) + " " + std::to_string(blob->second.size()) + " " +
              Sha256Hex(blob->second) + "\n";
    }
    Tamper(kPackageManifestResourceId, text);
    sealed_ = true;
  }

  // A package file set once the manifest is there is recorded in it, as a build would.
  void Set(int id, const std::string& bytes) {
    Tamper(id, bytes);
    if (sealed_ && id != kPackageManifestResourceId) SetManifest();
  }
  // The file changed behind the manifest's back.
  void Tamper(int id, const std::string& bytes) { blobs_[id].assign(bytes.begin(), bytes.end()); }
  void Remove(int id) { blobs_.erase(id); }

  std::optional<std::span<const uint8_t>> Find(int id) const override {
    const auto it = blobs_.find(id);
    if (it == blobs_.end()) return std::nullopt;
    return std::span<const uint8_t>(it->second);
  }

 private:
  std::map<int, std::vector<uint8_t>> blobs_;
  bool sealed_ = false;
};

inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline void WriteText(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A folder as the system writes folder texts: UTF-8, ending with "\".
inline std::string FolderText(const std::filesystem::path& path) {
  return Utf16ToUtf8(path.u16string()) + "\\";
}

// The trace lines written while it lives.
class TraceCapture {
 public:
  TraceCapture() {
    ::testing::internal::CaptureStderr();
    SetDebugOutVerbose(true);
  }
  ~TraceCapture() { Stop(); }
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;

  // The lines traced so far; ends the capture.
  std::string Stop() {
    if (capturing_) {
      SetDebugOutVerbose(false);
      text_ = ::testing::internal::GetCapturedStderr();
      capturing_ = false;
    }
    return text_;
  }

 private:
  bool capturing_ = true;
  std::string text_;
};

}  // namespace tandor::testing
