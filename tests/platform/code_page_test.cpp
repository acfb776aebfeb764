/*
 * Checks the text conversions: UTF-8 and UTF-16 both ways, with invalid input turned into U+FFFD,
 * and conversions through numbered code pages, which refuse unknown pages and unmappable text,
 * while the ANSI helpers put a substitute in its place.
 */
#include "platform/code_page.h"

#include <gtest/gtest.h>

namespace tandor {
namespace {

TEST(Unicode, ConvertsBetweenUtf8AndUtf16) {
  const struct {
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"", u""},
      {"abc", u"abc"},
      {"\xD0\x96", u"\u0416"},
      {"\xE2\x82\xAC", u"\u20AC"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},  // a surrogate pair
      {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
  };
  // Each pair must convert both ways, so the conversions round-trip.
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8) << c.utf8;
  }
}

TEST(Unicode, InvalidSequencesBecomeReplacementCharacters) {
  const struct {
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"a\xC6<", u"a\uFFFD<"},          // a lead byte without its continuation
      {"\xC0\x80", u"\uFFFD"},          // overlong
      {"\xED\xA0\x80", u"\uFFFD"},      // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD"},  // above U+10FFFF
      {"\x80", u"\uFFFD"},              // a lone continuation byte
      {"\xE2\x82", u"\uFFFD"},          // cut short at the end
  };
  // Only the UTF-8 side is checked here, as U+FFFD cannot convert back to the broken bytes.
  for (const auto& c : cases)
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
  // The literal is split so that "b" is not read into the hex escape, which takes every hex digit
  // that follows; the same holds for the expected text.
  EXPECT_EQ(Utf16ToUtf8(u"a\xD800"
                        "b"),
            "a\xEF\xBF\xBD"
            "b");  // a lone high surrogate
  // A lone low surrogate is replaced too.
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, u'\xDC00')), "\xEF\xBF\xBD");
}

TEST(CodePage, ConvertsThroughNamedCodePages) {
  const struct {
    unsigned code_page;
    std::string bytes;
    std::u16string text;
  } cases[] = {
      {.code_page = 1251, .bytes = "\xC6\xE8", .text = u"\u0416\u0438"},
      {.code_page = 20866, .bytes = "\xF6", .text = u"\u0416"},
      {.code_page = 28591, .bytes = "\xE9", .text = u"\u00E9"},
      {.code_page = 1252, .bytes = "\x80", .text = u"\u20AC"},
      {.code_page = 932, .bytes = "\x82\xA0", .text = u"\u3042"},
      {.code_page = 936, .bytes = "\xC4\xE3", .text = u"\u4F60"},
      {.code_page = 65001, .bytes = "\xD0\x96", .text = u"\u0416"},
      {.code_page = kAnsiCodePage, .bytes = "\xC6", .text = u"\u0416"},
  };
  // Decoding must succeed before its result is compared, then the text is encoded back to the same
  // bytes.
  for (const auto& c : cases) {
    std::u16string text;
    ASSERT_TRUE(CodePageToUtf16(c.code_page, c.bytes, text)) << c.code_page;
    EXPECT_EQ(text, c.text) << c.code_page;
    std::string bytes;
    ASSERT_TRUE(Utf16ToCodePage(c.code_page, c.text, bytes)) << c.code_page;
    EXPECT_EQ(bytes, c.bytes) << c.code_page;
  }
}

TEST(CodePage, RefusesUnknownCodePagesAndUnmappableText) {
  std::u16string text;
  std::string bytes;
  EXPECT_FALSE(CodePageToUtf16(4242, "a", text));
  EXPECT_FALSE(Utf16ToCodePage(4242, u"a", bytes));
  EXPECT_FALSE(Utf16ToCodePage(1251, u"\u6F22", bytes));  // no Han characters in 1251
  EXPECT_FALSE(CodePageToUtf16(932, "a\x82", text));      // a lead byte without its trail
}

TEST(CodePage, TheUnassignedByteOf1251RoundTripsAsAControlCharacter) {
  std::u16string text;
  // The byte round-trips as U+0098 even next to a mapped byte, and AnsiToUtf8 gives the UTF-8 form
  // of that same control character.
  ASSERT_TRUE(CodePageToUtf16(1251, "a\x98\xC6\x98", text));
  EXPECT_EQ(text, u"a\u0098\u0416\u0098");
  std::string bytes;
  ASSERT_TRUE(Utf16ToCodePage(1251, text, bytes));
  EXPECT_EQ(bytes, "a\x98\xC6\x98");
  EXPECT_EQ(AnsiToUtf8("a\x98"), "a\xC2\x98");
}

TEST(CodePage, AnsiTextsSubstituteWhatDoesNotConvert) {
  EXPECT_EQ(AnsiToUtf8("Ok \xC6"), "Ok \xD0\x96");
  // Each character the ANSI code page lacks becomes one "?".
  EXPECT_EQ(Utf8ToAnsi("\xD0\x96-\xE6\xBC\xA2-\xE2\x98\x83"), "\xC6-?-?");
}

}  // namespace
}  // namespace tandor
