#include "package/package_manifest.h"

#include <gtest/gtest.h>

#include <string>

#include "package_test_support.h"
#include "tmp_dir.h"

namespace tandor::testing {
namespace {

namespace fs = std::filesystem;

const std::string kDigestA(64, 'a');
const std::string kDigestB = "00112233445566778899AABBCCDDEEFF00112233445566778899aabbccddeeff";

std::optional<PackageManifest> Parse(const std::string& text, std::string* error = nullptr) {
  return PackageManifest::Parse(
      std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), error);
}

TEST(PackageManifest, ParsesTheVersionAndEveryFile) {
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
      {"empty", "", "empty"},
      {"another header", "tandor-package-manifest 2\nfirmware V1\n" + file, "line 1"},
      {"no firmware version", "tandor-package-manifest 1\n" + file, "no firmware version"},
      {"two firmware versions", head + "firmware V2\n" + file, "line 3"},
      {"an empty firmware version", "tandor-package-manifest 1\nfirmware \n" + file, "line 2"},
      {"no file", head, "no file"},
      {"a short digest", head + "file a.bin 10 " + kDigestA.substr(1) + "\n", "line 3"},
      {"a digest that is no hex", head + "file a.bin 10 " + std::string(64, 'g') + "\n", "line 3"},
      {"a size that is no number", head + "file a.bin 1x " + kDigestA + "\n", "line 3"},
      {"a negative size", head + "file a.bin -1 " + kDigestA + "\n", "line 3"},
      {"a size past 64 bits", head + "file a.bin 18446744073709551616 " + kDigestA + "\n",
       "line 3"},
      {"a field too many", head + "file a.bin 10 " + kDigestA + " x\n", "line 3"},
      {"a field missing", head + "file a.bin " + kDigestA + "\n", "line 3"},
      {"a file named twice", head + file + "file A.BIN 10 " + kDigestA + "\n", "line 4"},
      {"an unknown line", head + file + "signature none\n", "line 4"},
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
  const std::string digest = Sha256Hex(
      std::span(reinterpret_cast<const uint8_t*>("firmware image"), sizeof "firmware image" - 1));
  const auto manifest =
      Parse("tandor-package-manifest 1\nfirmware V1\nfile a.bin 14 " + digest + "\n");
  ASSERT_TRUE(manifest);
  std::string reason;
  EXPECT_TRUE(manifest->FileMatches("a.bin", dir.path() / "a.bin", &reason)) << reason;

  const struct {
    const char* what;
    std::string content;  // written to a.bin; empty: no file
    const char* name;
    const char* reason;
  } cases[] = {
      {"one byte changed", "firmware imagE", "a.bin", "SHA-256"},
      {"a byte more", "firmware image!", "a.bin", "15 bytes"},
      {"missing", "", "a.bin", "cannot be read"},
      {"not a file of the package", "firmware image", "b.bin", "not a file of the package"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(dir.path() / "a.bin");
    if (!c.content.empty()) WriteText(dir.path() / "a.bin", c.content);
    EXPECT_FALSE(manifest->FileMatches(c.name, dir.path() / "a.bin", &reason));
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
  }
}

}  // namespace
}  // namespace tandor::testing
