// The table behind ProgramResources() on POSIX. tandor_embed_resources() generates a source file
// for the program that registers its blobs here before main runs; it is linked into the program
// as an object file of its own (not an archive member), so no static-library link can drop it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tandor {

struct EmbeddedResource {
  int id;
  const uint8_t* data;
  size_t size;
};

// Adds the blobs of `table`. A number registered before keeps its first blob, as a resource
// script would refuse the second; the result is false then.
bool RegisterEmbeddedResources(std::span<const EmbeddedResource> table);

}  // namespace tandor
