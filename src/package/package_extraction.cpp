#include "package/package_extraction.h"

#include "config/path_text.h"
#include "package/package_table.h"
#include "platform/data_files.h"
#include "platform/text_format.h"

namespace tandor {
namespace {

bool Fail(std::string* error, std::string text) {
  if (error != nullptr) *error = std::move(text);
  return false;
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
  for (const PackageFile& entry : kPackageFiles) {
    if (!ExtractResource(resources, entry.resource_id, folder, entry.name, error)) return false;
  }
  return true;
}

}  // namespace tandor
