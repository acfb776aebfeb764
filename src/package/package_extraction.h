// Unpacking the firmware package at start-up: every file of the package table is written from the
// program's own resources into the work folder, over the files of an earlier run.
#pragma once

#include <string>
#include <string_view>

#include "platform/resources.h"

namespace tandor {

// Writes resource `id` of `resources` to `folder` + `name` (plain concatenation: `folder` ends
// with the separator), creating the file or truncating an existing one. false: the program carries
// no such resource, the file could not be opened, or not all bytes were written; `error` (if
// given) then names the file and the reason.
bool ExtractResource(const Resources& resources, int id, const std::string& folder,
                     std::string_view name, std::string* error = nullptr);

// Writes the 20 package files in table order (package_table.h) and stops at the first failure.
// Each file is checked against the package manifest the resources carry (package_manifest.h)
// as soon as it is written: resources without a manifest, or a file whose bytes differ from
// those recorded, fail. true: all 20 were written as recorded.
bool ExtractPackage(const Resources& resources, const std::string& folder,
                    std::string* error = nullptr);

}  // namespace tandor
