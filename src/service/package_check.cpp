/*
 * Compares one package file with the manifest's entry for its name before any of it is sent, and
 * on a mismatch logs the path and reason and sets a failure reason telling the user what to do.
 */
#include "service/package_check.h"

#include "config/path_text.h"
#include "package/package_manifest.h"
#include "platform/text_format.h"
#include "service/channel_context.h"
#include "service/image_file.h"

namespace tandor {

bool PackageFileIntact(const ChannelContext& context, const std::string& path_text) {
  const PackageManifest* manifest = context.package_manifest();
  // With no manifest there is nothing to compare against, so every file passes.
  if (manifest == nullptr) return true;
  const std::string name = FileNameOf(path_text);
  std::string reason;
  // The manifest is looked up by the bare file name, while the bytes are read from the full path.
  if (manifest->FileMatches(name, PathFromText(path_text), &reason)) return true;
  context.Log(
      Format("%s differs from the package (%s); nothing of it is written "
             "to the device",
             path_text.c_str(), reason.c_str()));
  context.SetFailureReason(
      Format("%s in the work folder differs from the package: start the "
             "program again, which unpacks the package afresh",
             name.c_str()));
  return false;
}

}  // namespace tandor
