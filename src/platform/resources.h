// The firmware package carried inside the program: resources of the type "UPGRADEVERSION", each
// named by a number. Windows keeps them as executable resources (FindResourceW, LoadResource,
// SizeofResource); POSIX builds embed them at build time in a table. Both are made from one list
// by tandor_embed_resources() (cmake/embed_resources.cmake).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace tandor {

inline constexpr char kPackageResourceType[] = "UPGRADEVERSION";

class Resources {
 public:
  virtual ~Resources() = default;

  // The bytes of resource `id`, valid for the life of the program; nullopt when the program
  // carries no such resource. An empty resource is an empty span, not a miss.
  virtual std::optional<std::span<const uint8_t>> Find(int id) const = 0;
};

// The resources of the running program.
const Resources& ProgramResources();

}  // namespace tandor
