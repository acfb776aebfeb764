/*
 * Checks ReadProfileString against INI files written into a temporary folder. It covers how
 * sections, keys, quotes, comments and repeated names are read, how a value is cut to a buffer
 * size counted in UTF-16 units, and which file encodings are accepted. A missing file must give
 * the default.
 */
#include "platform/profile.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tmp_dir.h"

namespace tandor::testing {
namespace {

class ProfileTest : public ::testing::Test {
 protected:
  // Writes the bytes in binary mode, so CR LF endings and byte order marks reach the parser
  // unchanged, and returns the path for ReadProfileString.
  std::string Write(const std::string& bytes) {
    const auto path = dir_.path() / "test.ini";
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
  TmpDir dir_;
};

TEST_F(ProfileTest, FollowsThePrivateProfileRules) {
  const std::string file = Write(
      "; comment=no\n"
      "[First]\r\n"
      "  Key = spaced value  \r\n"
      "Empty=\n"
      "Quoted=\"  in quotes  \"\n"
      "Single='x'\n"
      "Half=\"open\n"
      "twice=first\n"
      "TWICE=second\n"
      "eq=a=b\n"
      "no equals sign\n"
      "[ second ]\n"
      "Key=from second\n"
      "[first]\n"
      "Later=in a repeated section\n");
  const struct {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {.section = "First", .key = "Key", .expected = "spaced value"},
      {.section = "FIRST", .key = "key", .expected = "spaced value"},  // names ignore ASCII case
      {.section = "First", .key = "Empty", .expected = ""},  // present but empty: not the default
      {.section = "First", .key = "Quoted", .expected = "  in quotes  "},
      {.section = "First", .key = "Single", .expected = "x"},
      {.section = "First", .key = "Half", .expected = "\"open"},
      {.section = "First", .key = "twice", .expected = "first"},
      {.section = "First", .key = "eq", .expected = "a=b"},
      {.section = "Second", .key = "Key", .expected = "from second"},
      // Only the first section of a name is read.
      {.section = "First", .key = "Later", .expected = "default"},
      {.section = "First", .key = "Missing", .expected = "default"},
      {.section = "Missing", .key = "Key", .expected = "default"},
      {.section = "First", .key = "; comment", .expected = "default"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadProfileString(file, c.section, c.key, "default", 1024), c.expected)
        << c.section << "/" << c.key;
  }
}

// The size counts a terminator, so 4 leaves three units and "abcdef" gives "abc". Each two-byte
// UTF-8 character here is one unit, so 3 keeps two of them. The four-byte one needs two units, so
// 3 leaves room for "a" alone and 4 keeps it whole. Size 0 gives nothing, and the default is cut
// the same way.
TEST_F(ProfileTest, CutsValuesToTheBufferInUtf16Units) {
  const std::string file = Write(
      "\xEF\xBB\xBF[s]\nlong=abcdef\ncyr=\xD0\x96\xD0\x96\xD0\x96\nemoji=a\xF0\x9F\x98\x80\n");
  EXPECT_EQ(ReadProfileString(file, "s", "long", "", 4), "abc");
  EXPECT_EQ(ReadProfileString(file, "s", "cyr", "", 3), "\xD0\x96\xD0\x96");
  EXPECT_EQ(ReadProfileString(file, "s", "emoji", "", 3), "a");  // never half a pair
  EXPECT_EQ(ReadProfileString(file, "s", "emoji", "", 4), "a\xF0\x9F\x98\x80");
  EXPECT_EQ(ReadProfileString(file, "s", "long", "", 0), "");
  EXPECT_EQ(ReadProfileString(file, "s", "none", "default", 4), "def");
}

// The UTF-16 file is built by pairing each ASCII byte with a zero byte after the little-endian
// mark. A UTF-8 file with its mark and an ANSI file without one must both come back as the same
// UTF-8 value.
TEST_F(ProfileTest, ReadsUtf16AndAnsiFiles) {
  std::string utf16 = "\xFF\xFE";
  for (const char c : std::string("[s]\r\nk=v"))
    utf16 += std::string{c, '\0'};
  utf16 += "\x16\x04\r";  // U+0416, then a CR whose high byte 0 is dropped with the odd length
  EXPECT_EQ(ReadProfileString(Write(utf16), "s", "k", "", 1024), "v\xD0\x96");

  EXPECT_EQ(ReadProfileString(Write("\xEF\xBB\xBF[s]\nk=\xD0\x96\n"), "s", "k", "", 1024),
            "\xD0\x96");
  EXPECT_EQ(ReadProfileString(Write("[s]\nk=\xC6\n"), "s", "k", "", 1024), "\xD0\x96");
}

TEST_F(ProfileTest, AMissingFileOrPathGivesTheDefault) {
  EXPECT_EQ(ReadProfileString((dir_.path() / "none.ini").string(), "s", "k", "d", 1024), "d");
  EXPECT_EQ(ReadProfileString("", "s", "k", "d", 1024), "d");
}

}  // namespace
}  // namespace tandor::testing
