// Loading in every encoding the reader knows, and saving back byte for byte.
#include <gtest/gtest.h>

#include "config/xml_doc.h"
#include "xml_test_support.h"

namespace tandor::testing {
namespace {

std::string Utf16Le(std::u16string_view text) {
  std::string bytes;
  for (const char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

std::string Utf16Be(std::u16string_view text) {
  std::string bytes;
  for (const char16_t c : text) {
    bytes += static_cast<char>(c >> 8);
    bytes += static_cast<char>(c & 0xFF);
  }
  return bytes;
}

struct EncodingCase {
  const char* label;
  std::string bytes;
  std::string encoding;
  bool byte_order_mark;
  std::string root;
  std::string data;  // UTF-8
};

class XmlDocEncoding : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(XmlDocEncoding, LoadsAndSavesTheSameBytes) {
  const EncodingCase& c = GetParam();
  XmlFile file(c.bytes);
  XmlDoc doc;
  ASSERT_TRUE(doc.Load(file.path())) << doc.GetResult();
  EXPECT_EQ(doc.Encoding(), c.encoding);
  EXPECT_EQ(doc.HasByteOrderMark(), c.byte_order_mark);
  ASSERT_TRUE(doc.FindElem(c.root)) << doc.GetResult();
  EXPECT_EQ(doc.GetData(), c.data);

  ASSERT_TRUE(doc.Save(file.path())) << doc.GetResult();
  EXPECT_EQ(ReadBytes(file.path()), c.bytes);
  EXPECT_NE(doc.GetResult().find("<write length=\"" + std::to_string(c.bytes.size()) + "\"/>"),
            std::string::npos)
      << doc.GetResult();
}

const std::string kDeclared1251 =
    "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<a>\xC6\xE8</a>";

INSTANTIATE_TEST_SUITE_P(
    Cases, XmlDocEncoding,
    ::testing::Values(
        EncodingCase{.label = "Utf8WithMark",
                     .bytes = "\xEF\xBB\xBF<a>\xD0\x96</a>",
                     .encoding = "UTF-8",
                     .byte_order_mark = true,
                     .root = "a",
                     .data = "\xD0\x96"},
        EncodingCase{.label = "Utf8Plain",
                     .bytes = "<a>\xD0\x96</a>\n",
                     .encoding = "UTF-8",
                     .byte_order_mark = false,
                     .root = "a",
                     .data = "\xD0\x96"},
        EncodingCase{.label = "Utf16LeWithMark",
                     .bytes = "\xFF\xFE" + Utf16Le(u"<a>\u0416\U0001F600</a>"),
                     .encoding = "UTF-16LE",
                     .byte_order_mark = true,
                     .root = "a",
                     .data = "\xD0\x96\xF0\x9F\x98\x80"},
        EncodingCase{.label = "Utf16BeWithMark",
                     .bytes = "\xFE\xFF" + Utf16Be(u"<a>\u0416</a>"),
                     .encoding = "UTF-16BE",
                     .byte_order_mark = true,
                     .root = "a",
                     .data = "\xD0\x96"},
        EncodingCase{.label = "Utf16LeWithoutMark",
                     .bytes = Utf16Le(u"<a>x</a>"),
                     .encoding = "UTF-16LE",
                     .byte_order_mark = false,
                     .root = "a",
                     .data = "x"},
        EncodingCase{.label = "DeclaredWindows1251",
                     .bytes = kDeclared1251,
                     .encoding = "windows-1251",
                     .byte_order_mark = false,
                     .root = "a",
                     .data = "\xD0\x96\xD0\xB8"},
        EncodingCase{.label = "DeclaredKoi8r",
                     .bytes = "<?xml version='1.0' encoding='KOI8-R'?><a>\xF6</a>",
                     .encoding = "KOI8-R",
                     .byte_order_mark = false,
                     .root = "a",
                     .data = "\xD0\x96"},
        EncodingCase{.label = "HtmlMetaCharset",
                     .bytes = "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                              "charset=windows-1251\"></head></html><b>\xC6</b>",
                     .encoding = "windows-1251",
                     .byte_order_mark = false,
                     .root = "b",
                     .data = "\xD0\x96"},
        // Undeclared bytes that are not UTF-8 keep their meaning (the ANSI code page).
        EncodingCase{.label = "UndeclaredAnsi",
                     .bytes = "<a>\xC6</a>",
                     .encoding = "",
                     .byte_order_mark = false,
                     .root = "a",
                     .data = "\xD0\x96"},
        // An unknown charset is read as UTF-8, and so written back.
        EncodingCase{.label = "UnknownCharset",
                     .bytes = "<?xml version=\"1.0\" encoding=\"x-nothing\"?><a>\xD0\x96</a>",
                     .encoding = "UTF-8",
                     .byte_order_mark = false,
                     .root = "a",
                     .data = "\xD0\x96"},
        EncodingCase{.label = "UnknownCharsetNotUtf8",
                     .bytes = "<?xml version=\"1.0\" encoding=\"x-nothing\"?><a>\xC6</a>",
                     .encoding = "",
                     .byte_order_mark = false,
                     .root = "a",
                     .data = "\xD0\x96"}),
    [](const auto& info) { return info.param.label; });

TEST(XmlDocEncodingEvents, RecordTheMarkTheReadAndTheConversion) {
  XmlFile marked("\xEF\xBB\xBF<a/>");
  XmlDoc doc;
  ASSERT_TRUE(doc.Load(marked.path()));
  EXPECT_EQ(doc.GetResult(), "<bom encoding=\"UTF-8\"/><read encoding=\"UTF-8\" length=\"4\"/>");

  XmlFile declared(kDeclared1251);
  ASSERT_TRUE(doc.Load(declared.path()));
  EXPECT_NE(doc.GetResult().find("<converted_to encoding=\"UTF-16\""), std::string::npos)
      << doc.GetResult();

  XmlFile big_endian("\xFE\xFF" + Utf16Be(u"<a/>"));
  ASSERT_TRUE(doc.Load(big_endian.path()));
  EXPECT_NE(doc.GetResult().find("<endian_swap/>"), std::string::npos) << doc.GetResult();
}

TEST(XmlDocEncodingEvents, OddUtf16AndNullsAreReportedAndDropped) {
  XmlFile odd("\xFF\xFE" + Utf16Le(u"<a>x</a>") + "\x01");
  XmlDoc doc;
  ASSERT_TRUE(doc.Load(odd.path()));
  EXPECT_NE(doc.GetResult().find("<truncation_error"), std::string::npos) << doc.GetResult();
  ASSERT_TRUE(doc.FindElem("a"));
  EXPECT_EQ(doc.GetData(), "x");

  XmlFile nulls(std::string("<a>x\0y</a>", 10));
  ASSERT_TRUE(doc.Load(nulls.path()));
  EXPECT_NE(doc.GetResult().find("<nulls_removed count=\"1\"/>"), std::string::npos);
  ASSERT_TRUE(doc.FindElem("a"));
  EXPECT_EQ(doc.GetData(), "xy");
}

TEST(XmlDocEncodingEvents, CharactersTheCodePageLacksAreCountedOnSave) {
  XmlFile file(kDeclared1251);
  XmlDoc doc;
  ASSERT_TRUE(doc.Load(file.path()));
  ASSERT_TRUE(doc.FindElem("a"));
  ASSERT_TRUE(doc.SetData("\xD0\xAF \xE6\xBC\xA2"));  // "Я 漢"
  ASSERT_TRUE(doc.Save(file.path()));
  EXPECT_NE(doc.GetResult().find("<conversion_loss encoding=\"windows-1251\" count=\"1\"/>"),
            std::string::npos)
      << doc.GetResult();
  EXPECT_EQ(ReadBytes(file.path()),
            "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<a>\xDF ?</a>");
}

TEST(XmlDocEncodingEvents, AFileThatCannotBeReadIsAFileError) {
  TmpDir dir;
  XmlDoc doc;
  EXPECT_FALSE(doc.Load((dir.path() / "missing.xml").string()));
  EXPECT_EQ(doc.GetResult(), "<file_error msg=\"No such file or directory\"/>");
  EXPECT_FALSE(doc.FindElem());
  EXPECT_FALSE(doc.Save((dir.path() / "no" / "such" / "dir.xml").string()));
  EXPECT_NE(doc.GetResult().find("<file_error"), std::string::npos);
}

TEST(XmlDocEncodingEvents, BytesInvalidInTheDeclaredCodePageFailTheLoad) {
  // A Shift_JIS lead byte without its trail byte: nothing is read that a save could corrupt.
  XmlFile file("<?xml version=\"1.0\" encoding=\"shift_jis\"?><a>\x82</a>");
  XmlDoc doc;
  EXPECT_FALSE(doc.Load(file.path()));
  EXPECT_FALSE(doc.FindElem("a"));
}

}  // namespace
}  // namespace tandor::testing
