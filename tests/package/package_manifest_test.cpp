/*
 * Tests PackageManifest's parsing of the line-based manifest text, its lookup by file name
 * regardless of letter case, and FileMatches, which checks a file on disk against the recorded
 * size and SHA-256 digest. A well-formed text is a version-1 header, one non-empty firmware line,
 * and one or more file lines of name, decimal size and 64 hex digits. The malformed texts tried
 * here are all refused, most with an error naming the offending line.
 */
#include "package/package_manifest.h"

#include <gtest/gtest.h>

#include <string>

#include "package_test_support.h"
#include "tmp_dir.h"

namespace tandor::testing {
namespace {

namespace fs = std::filesystem;

// Sixty-four hex digits, the length of a SHA-256 digest written in hex.
const std::string kDigestA(64, 'a');
// Mixed letter case, to show the parser accepts upper-case hex and DigestHex gives it back in
// lower case.
const std::string kDigestB = "00112233445566778899AABBCCDDEEFF00112233445566778899aabbccddeeff";

// Parse takes bytes, so the text is viewed as a span of uint8_t over the string's own storage.
std::optional<PackageManifest> Parse(const std::string& text, std::string* error = nullptr) {
  return PackageManifest::Parse(
      std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), error);
}

TEST(PackageManifest, ParsesTheVersionAndEveryFile) {
  // The header ends in CRLF and the rest in LF, so both line ends must be accepted.
  const std::string text =
      "tandor-package-manifest 1\r\nfirmware TELNOVA_RU_RW45PLUSV1.0.0B06\n"
      "file sbl1.mbn 115768 " +
      kDigestA + "\nfile partition.mbn 576 " + kDigestB + "\n";
  std::string error;
  const auto manifest = Parse(text, &error);
  ASSERT_TRUE(manifest) << error;

  EXPECT_EQ(manifest->firmware_version(), "TELNOVA_RU_RW45PLUSV1.0.0B06");
  ASSERT_EQ(manifest->files().size(), 2u);
  EXPECT_EQ(manifest->files()[0].name, "sbl1.mbn");
  EXPECT_EQ(manifest->files()[0].size, 115768u);
  EXPECT_EQ(DigestHex(manifest->files()[0].digest), kDigestA);
  EXPECT_EQ(DigestHex(manifest->files()[1].digest),
            "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
  // A name in a path is found whatever its letter case, as Windows opens it.
  ASSERT_NE(manifest->Find("PARTITION.MBN"), nullptr);
  EXPECT_EQ(manifest->Find("PARTITION.MBN")->size, 576u);
  EXPECT_EQ(manifest->Find("rpm.mbn"), nullptr);
  // The manifest's own digest is the SHA-256 of the whole text exactly as given, the CR included.
  EXPECT_EQ(DigestHex(manifest->digest()),
            Sha256Hex(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size())));
}

TEST(PackageManifest, RefusesAMalformedText) {
  const std::string head = "tandor-package-manifest 1\nfirmware V1\n";
  const std::string file = "file a.bin 10 " + kDigestA + "\n";
  const struct {
    const char* what;
    std::string text;
    const char* reason;
  } cases[] = {
      {.what = "empty", .text = "", .reason = "empty"},
      {.what = "another header",
       .text = "tandor-package-manifest 2\nfirmware V1\n" + file,
       .reason = "line 1"},
      {.what = "no firmware version",
       .text = "tandor-package-manifest 1\n" + file,
       .reason = "no firmware version"},
      {.what = "two firmware versions", .text = head + "firmware V2\n" + file, .reason = "line 3"},
      {.what = "an empty firmware version",
       .text = "tandor-package-manifest 1\nfirmware \n" + file,
       .reason = "line 2"},
      {.what = "no file", .text = head, .reason = "no file"},
      {.what = "a short digest",
       .text = head + "file a.bin 10 " + kDigestA.substr(1) + "\n",
       .reason = "line 3"},
      {.what = "a digest that is no hex",
       .text = head + "file a.bin 10 " + std::string(64, 'g') + "\n",
       .reason = "line 3"},
      {.what = "a size that is no number",
       .text = head + "file a.bin 1x " + kDigestA + "\n",
       .reason = "line 3"},
      {.what = "a negative size",
       .text = head + "file a.bin -1 " + kDigestA + "\n",
       .reason = "line 3"},
      {.what = "a size past 64 bits",
       .text = head + "file a.bin 18446744073709551616 " + kDigestA + "\n",
       .reason = "line 3"},
      {.what = "a field too many",
       .text = head + "file a.bin 10 " + kDigestA + " x\n",
       .reason = "line 3"},
      {.what = "a field missing",
       .text = head + "file a.bin " + kDigestA + "\n",
       .reason = "line 3"},
      {.what = "a file named twice",
       .text = head + file + "file A.BIN 10 " + kDigestA + "\n",
       .reason = "line 4"},
      {.what = "an unknown line", .text = head + file + "signature none\n", .reason = "line 4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    EXPECT_FALSE(Parse(c.text, &error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

TEST(PackageManifest, AFileMatchesOnlyWithTheRecordedSizeAndDigest) {
  TmpDir dir;
  WriteText(dir.path() / "a.bin", "firmware image");
  // sizeof counts the terminating null, hence the minus one. That leaves 14 bytes, the size the
  // manifest records.
  const std::string digest = Sha256Hex(
      std::span(reinterpret_cast<const uint8_t*>("firmware image"), sizeof "firmware image" - 1));
  const auto manifest =
      Parse("tandor-package-manifest 1\nfirmware V1\nfile a.bin 14 " + digest + "\n");
  ASSERT_TRUE(manifest);
  std::string reason;
  // The untouched file matches. Each case below then breaks one thing.
  EXPECT_TRUE(manifest->FileMatches("a.bin", dir.path() / "a.bin", &reason)) << reason;

  const struct {
    const char* what;
    std::string content;  // written to a.bin; empty: no file
    const char* name;
    const char* reason;
  } cases[] = {
      {.what = "one byte changed",
       .content = "firmware imagE",
       .name = "a.bin",
       .reason = "SHA-256"},
      {.what = "a byte more", .content = "firmware image!", .name = "a.bin", .reason = "15 bytes"},
      {.what = "missing", .content = "", .name = "a.bin", .reason = "cannot be read"},
      {.what = "not a file of the package",
       .content = "firmware image",
       .name = "b.bin",
       .reason = "not a file of the package"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Removed first so that the missing case, with empty content, leaves no file at all.
    fs::remove(dir.path() / "a.bin");
    if (!c.content.empty()) WriteText(dir.path() / "a.bin", c.content);
    // The b.bin case passes a file with the right bytes yet fails, because that name is not in the
    // manifest.
    EXPECT_FALSE(manifest->FileMatches(c.name, dir.path() / "a.bin", &reason));
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
  }
}

}  // namespace
}  // namespace tandor::testing
