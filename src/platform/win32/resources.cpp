#include "platform/resources.h"

#include <windows.h>

#include <string>

namespace tandor {
namespace {

// The executable's own resources of the package type.
class ModuleResources final : public Resources {
 public:
  std::optional<std::span<const uint8_t>> Find(int id) const override {
    const HMODULE module = ::GetModuleHandleW(nullptr);
    const std::wstring type(std::begin(kPackageResourceType), std::end(kPackageResourceType) - 1);
    HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(id), type.c_str());
    if (found == nullptr) return std::nullopt;
    HGLOBAL loaded = ::LoadResource(module, found);
    if (loaded == nullptr) return std::nullopt;
    const DWORD size = ::SizeofResource(module, found);
    // A loaded resource stays mapped with the module; nothing is to be released.
    const auto* data = static_cast<const uint8_t*>(::LockResource(loaded));
    if (data == nullptr && size != 0) return std::nullopt;
    return std::span<const uint8_t>(data, size);
  }
};

}  // namespace

const Resources& ProgramResources() {
  static ModuleResources resources;
  return resources;
}

}  // namespace tandor
