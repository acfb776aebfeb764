/*
 * Checks the SHA-256 code against known digests, both in one call and fed in pieces through
 * Sha256's Update and Finish. It also checks that a file's digest equals the digest of its bytes,
 * and that a missing file gives none.
 */
#include "platform/sha256.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tmp_dir.h"

namespace tandor::testing {
namespace {

// Views the string's bytes without copying, so the span is valid only while the string lives.
std::span<const uint8_t> Bytes(const std::string& text) {
  return std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

TEST(Sha256Test, KnownDigestsWholeAndInPieces) {
  struct Case {
    std::string data;
    const char* digest;
  };
  // An empty input, a short one, a 56-byte one that needs a second block once padded, and a
  // million bytes.
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data.substr(0, 20));
    EXPECT_EQ(Sha256Hex(Bytes(c.data)), c.digest);
    // Pieces that end inside a block, on a block edge and across several blocks.
    for (size_t piece : {1u, 63u, 64u, 65u, 1000u}) {
      Sha256 digest;
      // For the empty input this loop never runs, so Finish on an untouched Sha256 must give the
      // empty digest.
      for (size_t at = 0; at < c.data.size(); at += piece)
        digest.Update(Bytes(c.data.substr(at, piece)));
      EXPECT_EQ(DigestHex(digest.Finish()), c.digest) << piece;
    }
  }
}

TEST(Sha256Test, FileDigestEqualsTheDigestOfItsBytes) {
  TmpDir dir;
  const std::string content(200000, 'x');
  std::ofstream(dir.path() / "file", std::ios::binary) << content;
  const auto digest = Sha256OfFile(dir.path() / "file");
  ASSERT_TRUE(digest.has_value());
  EXPECT_EQ(DigestHex(*digest), Sha256Hex(Bytes(content)));
  EXPECT_FALSE(Sha256OfFile(dir.path() / "missing").has_value());
}

}  // namespace
}  // namespace tandor::testing
