// The package manifest: what the build recorded of the firmware package it embedded (the firmware
// version the package installs, and the size and SHA-256 of every package file). The program
// carries it as one more resource beside the package; extraction checks every file it writes
// against it, and the service checks each file again just before it goes to the device, so that
// a file changed in the work folder after start-up is never written to a device.
//
// The text, made by cmake/package_manifest.cmake, one item a line ("\n", a "\r" before it is
// tolerated):
//   tandor-package-manifest 1
//   firmware <version>
//   file <name> <size in bytes> <SHA-256, 64 hexadecimal characters>
//   ...
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/resources.h"
#include "platform/sha256.h"

namespace tandor {

// The resource id of the manifest, of the type "UPGRADEVERSION" like the package files.
inline constexpr int kPackageManifestResourceId = 160;

struct PackageManifestFile {
  std::string name;
  uint64_t size = 0;
  Sha256Digest digest{};
};

class PackageManifest {
 public:
  // nullopt for a text that is not a manifest; `error` (if given) then says which line and why.
  static std::optional<PackageManifest> Parse(std::span<const uint8_t> text,
                                              std::string* error = nullptr);

  const std::string& firmware_version() const { return firmware_version_; }
  const std::vector<PackageManifestFile>& files() const { return files_; }
  // The SHA-256 of the manifest's text: one value that names the whole package.
  const Sha256Digest& digest() const { return digest_; }

  // The entry of a file name (the name as written in a path: compared without regard to the
  // letter case of ASCII letters, as the file systems of Windows do); null when the package has
  // no such file.
  const PackageManifestFile* Find(std::string_view name) const;

  // Whether the file at `path` holds exactly the bytes the package recorded for `name`. false:
  // `reason` (if given) says how it differs (not in the package, unreadable, size, digest).
  bool FileMatches(std::string_view name, const std::filesystem::path& path,
                   std::string* reason = nullptr) const;

 private:
  std::string firmware_version_;
  std::vector<PackageManifestFile> files_;
  Sha256Digest digest_{};
};

// The manifest `resources` carry, parsed; nullopt when they carry none or it does not parse
// (`error` says which).
std::optional<PackageManifest> LoadPackageManifest(const Resources& resources,
                                                   std::string* error = nullptr);

// The manifest of the running program, parsed once; null when the program carries none or it does
// not parse (a program built without the package).
const PackageManifest* ProgramPackageManifest();

}  // namespace tandor
