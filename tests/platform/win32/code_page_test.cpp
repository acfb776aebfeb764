// MultiByteToWideChar and WideCharToMultiByte behind the code page conversions.
#include "platform/code_page.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace tandor {
namespace {

constexpr unsigned kCyrillic = 1251;

TEST(CodePage, ConvertsBetweenACodePageAndUtf16) {
  std::u16string text;
  ASSERT_TRUE(CodePageToUtf16(kCyrillic, "\xCF\xF0\xE8\xE2\xE5\xF2 1.0", text));
  EXPECT_EQ(text, u"Привет 1.0");
  std::string bytes;
  ASSERT_TRUE(Utf16ToCodePage(kCyrillic, u"Привет 1.0", bytes));
  EXPECT_EQ(bytes, "\xCF\xF0\xE8\xE2\xE5\xF2 1.0");
  ASSERT_TRUE(Utf16ToCodePage(kUtf8CodePage, u"Привет", bytes));
  EXPECT_EQ(bytes, "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82");
  EXPECT_TRUE(CodePageToUtf16(kCyrillic, "", text));
  EXPECT_TRUE(text.empty());
}

TEST(CodePage, RefusesWhatDoesNotConvert) {
  std::u16string text;
  std::string bytes;
  EXPECT_FALSE(CodePageToUtf16(kUtf8CodePage, "\xFF\xFE", text));  // not UTF-8
  EXPECT_FALSE(CodePageToUtf16(12345, "abc", text));               // no such code page
  EXPECT_FALSE(Utf16ToCodePage(kCyrillic, u"中文", bytes));        // not in windows-1251
  EXPECT_FALSE(Utf16ToCodePage(kCyrillic, u"é", bytes));           // no best-fit "e" either
  EXPECT_FALSE(Utf16ToCodePage(kUtf8CodePage, std::u16string(1, u'\xD800'), bytes));  // lone half
}

// Device texts use the ANSI code page of the machine, whatever it is; ASCII is the same in all of
// them, and a character the code page lacks becomes '?'.
TEST(CodePage, AnsiTextsRoundTripAndSubstitute) {
  EXPECT_EQ(AnsiToUtf8("TELNOVA_RU_RW45PLUSV1.0.0B04"), "TELNOVA_RU_RW45PLUSV1.0.0B04");
  EXPECT_EQ(Utf8ToAnsi("C:\\T\\TandorUpdate\\"), "C:\\T\\TandorUpdate\\");
  EXPECT_EQ(AnsiToUtf8(""), "");
  if (::GetACP() != CP_UTF8) {
    EXPECT_EQ(Utf8ToAnsi("\xE4\xB8\xAD"), "?");  // a CJK character in a one-byte code page
  }
}

}  // namespace
}  // namespace tandor
