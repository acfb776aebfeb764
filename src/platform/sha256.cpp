/*
 * Computes SHA-256 digests incrementally. Update copies a partly filled block into block_ and
 * compresses each complete 64-byte block into state_, keeping at most 63 bytes for later. Finish
 * pads the held bytes with the marker, zeros and the bit length, compresses the last one or two
 * blocks, and writes state_ out as bytes. Sha256OfFile feeds a file through Update in 64 KiB
 * pieces, so memory use does not grow with the file size.
 */
#include "platform/sha256.h"

#include <fstream>

namespace tandor {
namespace {

constexpr uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr size_t kBlockBytes = 64;
// The bit length fills the last 8 bytes of the last block.
constexpr size_t kLengthBytes = 8;
// Files are digested in pieces of this size.
constexpr size_t kFilePiece = 1 << 16;

constexpr uint32_t Rotate(uint32_t x, int n) {
  return (x >> n) | (x << (32 - n));
}

}  // namespace

Sha256::Sha256()
    : state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
             0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {}

void Sha256::Compress(const uint8_t* block) {
  uint32_t w[64];
  for (int i = 0; i < 16; ++i) {
    // Each block is read as sixteen big-endian 32-bit words.
    w[i] = uint32_t(block[4 * i]) << 24 | uint32_t(block[4 * i + 1]) << 16 |
           uint32_t(block[4 * i + 2]) << 8 | block[4 * i + 3];
  }
  // Expands the sixteen input words into the 64-word message schedule.
  for (int i = 16; i < 64; ++i) {
    const uint32_t s0 = Rotate(w[i - 15], 7) ^ Rotate(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const uint32_t s1 = Rotate(w[i - 2], 17) ^ Rotate(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  std::array<uint32_t, 8>& h = state_;
  // The eighth working variable is named k here because h already names the state.
  uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
  for (int i = 0; i < 64; ++i) {
    const uint32_t t1 = k + (Rotate(e, 6) ^ Rotate(e, 11) ^ Rotate(e, 25)) + ((e & f) ^ (~e & g)) +
                        kRound[i] + w[i];
    const uint32_t t2 =
        (Rotate(a, 2) ^ Rotate(a, 13) ^ Rotate(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    k = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += k;
}

void Sha256::Update(std::span<const uint8_t> data) {
  length_ += data.size();
  size_t at = 0;
  // First fill a block begun by an earlier piece.
  while (block_used_ != 0 && at < data.size()) {
    block_[block_used_++] = data[at++];
    if (block_used_ == kBlockBytes) {
      Compress(block_.data());
      block_used_ = 0;
    }
  }
  // Whole blocks are compressed directly from the input without copying. For example, with 60
  // bytes held and 10 new ones, the first loop fills and compresses a block, and the last 6 bytes
  // are kept for the next call.
  for (; data.size() - at >= kBlockBytes; at += kBlockBytes)
    Compress(data.data() + at);
  for (; at < data.size(); ++at)
    block_[block_used_++] = data[at];
}

Sha256Digest Sha256::Finish() {
  // The 0x80 marker, zero padding and the bit length fill one or two last blocks.
  const uint64_t bits = length_ * 8;
  block_[block_used_++] = 0x80;
  // The length needs the last 8 bytes of the block. With 60 bytes of data, the marker makes 61,
  // which is more than 56, so this block is finished with zeros and the length goes into a fresh
  // block. With 55 bytes of data, the marker makes 56 and one block is enough.
  if (block_used_ > kBlockBytes - kLengthBytes) {
    while (block_used_ < kBlockBytes)
      block_[block_used_++] = 0;
    Compress(block_.data());
    block_used_ = 0;
  }
  while (block_used_ < kBlockBytes - kLengthBytes)
    block_[block_used_++] = 0;
  for (size_t i = 0; i < kLengthBytes; ++i)
    block_[kBlockBytes - 1 - i] = static_cast<uint8_t>(bits >> (8 * i));
  Compress(block_.data());
  block_used_ = 0;
  Sha256Digest digest;
  for (int i = 0; i < 8; ++i) {
    // Each state word is written big-endian, giving four digest bytes per word.
    for (int k = 0; k < 4; ++k)
      digest[4 * i + k] = static_cast<uint8_t>(state_[i] >> (24 - 8 * k));
  }
  return digest;
}

Sha256Digest Sha256Of(std::span<const uint8_t> data) {
  Sha256 digest;
  digest.Update(data);
  return digest.Finish();
}

std::string DigestHex(const Sha256Digest& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * digest.size());
  for (uint8_t byte : digest) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}

std::string Sha256Hex(std::span<const uint8_t> data) {
  return DigestHex(Sha256Of(data));
}

std::optional<Sha256Digest> Sha256OfFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  Sha256 digest;
  std::array<char, kFilePiece> piece{};
  // A short read at end of file still reports its gcount bytes, so the last partial piece is
  // hashed before the loop stops.
  while (file) {
    file.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    const auto count = static_cast<size_t>(file.gcount());
    digest.Update(std::span(reinterpret_cast<const uint8_t*>(piece.data()), count));
  }
  // bad() separates a read error from the ordinary end-of-file failure of the last read.
  if (file.bad()) return std::nullopt;
  return digest.Finish();
}

}  // namespace tandor
