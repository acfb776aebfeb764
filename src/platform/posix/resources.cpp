/*
 * Keeps one process-wide table of embedded blobs keyed by id: RegisterEmbeddedResources fills it
 * from tables, and ProgramResources hands it out for lookups. A mutex guards the map, so
 * registration and lookup may come from several threads.
 */
#include "platform/resources.h"

#include <map>
#include <mutex>

#include "platform/posix/embedded_resources.h"

namespace tandor {
namespace {

class EmbeddedResources final : public Resources {
 public:
  bool Add(const EmbeddedResource& blob) {
    const std::lock_guard lock(mutex_);
    // A duplicate id keeps the first blob registered and returns false.
    return blobs_.try_emplace(blob.id, blob.data, blob.size).second;
  }

  std::optional<std::span<const uint8_t>> Find(int id) const override {
    const std::lock_guard lock(mutex_);
    const auto it = blobs_.find(id);
    if (it == blobs_.end()) return std::nullopt;
    return it->second;
  }

 private:
  mutable std::mutex mutex_;
  std::map<int, std::span<const uint8_t>> blobs_;
};

// Built on first use, so registrations from other files' static initialisers find it ready.
EmbeddedResources& Registry() {
  static EmbeddedResources registry;
  return registry;
}

}  // namespace

bool RegisterEmbeddedResources(std::span<const EmbeddedResource> table) {
  bool all_added = true;
  for (const EmbeddedResource& blob : table) {
    // Add comes before the &&, so every blob is still tried after a duplicate.
    all_added = Registry().Add(blob) && all_added;
  }
  return all_added;
}

const Resources& ProgramResources() {
  return Registry();
}

}  // namespace tandor
