// SHA-256 (FIPS 180-4): the digests that prove a backup or a package file is the one recorded.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace tandor {

using Sha256Digest = std::array<uint8_t, 32>;

// A digest over data handed in pieces, so that a large file never has to be held whole.
class Sha256 {
 public:
  Sha256();
  void Update(std::span<const uint8_t> data);
  // The digest of everything handed in; the object is spent afterwards.
  Sha256Digest Finish();

 private:
  void Compress(const uint8_t* block);

  std::array<uint32_t, 8> state_;
  std::array<uint8_t, 64> block_{};
  size_t block_used_ = 0;
  uint64_t length_ = 0;
};

Sha256Digest Sha256Of(std::span<const uint8_t> data);
// A digest as 64 lower-case hexadecimal characters.
std::string DigestHex(const Sha256Digest& digest);
std::string Sha256Hex(std::span<const uint8_t> data);
// The digest of a plain file's contents, read in pieces; nothing when it cannot be read whole.
std::optional<Sha256Digest> Sha256OfFile(const std::filesystem::path& path);

}  // namespace tandor
