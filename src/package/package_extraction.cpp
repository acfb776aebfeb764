#include "package/package_extraction.h"

#include <optional>

#include "config/path_text.h"
#include "package/package_manifest.h"
#include "package/package_table.h"
#include "platform/data_files.h"
#include "platform/text_format.h"

namespace tandor {
namespace {

bool Fail(std::string* error, std::string text) {
  if (error != nullptr) *error = std::move(text);
  return false;
}

// The file just written holds the bytes the build recorded: neither the program's copy nor the
// write changed them.
bool ExtractedAsRecorded(const PackageManifest& manifest, const std::string& folder,
                         std::string_view name, std::string* error) {
  const std::string path = folder + std::string(name);
  std::string reason;
  if (manifest.FileMatches(name, PathFromText(path), &reason)) return true;
  return Fail(error, Format("%s differs from the package: %s", path.c_str(), reason.c_str()));
}

}  // namespace

bool ExtractResource(const Resources& resources, int id, const std::string& folder,
                     std::string_view name, std::string* error) {
  const std::string path = folder + std::string(name);
  const auto bytes = resources.Find(id);
  if (!bytes)
    return Fail(error, Format("%s: the program carries no resource %d", path.c_str(), id));

  // Never through a link planted under a package file's name: the link is replaced. A short
  // write (a full disk) leaves a cut file behind; it is overwritten at the next start.
  std::string reason;
  if (!WritePrivateFile(PathFromText(path), *bytes, reason)) return Fail(error, reason);
  return true;
}

bool ExtractPackage(const Resources& resources, const std::string& folder, std::string* error) {
  std::string reason;
  const std::optional<PackageManifest> manifest = LoadPackageManifest(resources, &reason);
  if (!manifest) return Fail(error, reason);
  for (const PackageFile& entry : kPackageFiles) {
    if (!ExtractResource(resources, entry.resource_id, folder, entry.name, error)) return false;
    if (!ExtractedAsRecorded(*manifest, folder, entry.name, error)) return false;
  }
  return true;
}

}  // namespace tandor
