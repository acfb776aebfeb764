// GetData's decoding and SetData's escaping, CDATA and index updates.
#include <gtest/gtest.h>

#include "config/xml_doc.h"
#include "xml_test_support.h"

namespace tandor::testing {
namespace {

std::string DataOf(const std::string& content) {
  XmlDoc doc;
  EXPECT_TRUE(doc.LoadFromBytes("<k>" + content + "</k>"));
  EXPECT_TRUE(doc.FindElem("k"));
  return doc.GetData();
}

TEST(XmlDocGetData, DecodesCharacterReferences) {
  const struct {
    const char* content;
    const char* data;
  } cases[] = {
      {"a &amp; b &#65; &#x42; &bogus; c", "a & b A B &bogus; c"},
      {"&lt;&gt;&quot;&apos;", "<>\"'"},
      {"&LT;&Amp;&#X41;", "<&A"},  // names fold to lower case
      {"&eacute;&Eacute;&euro;&nbsp;", "\xC3\xA9\xC3\xA9\xE2\x82\xAC\xC2\xA0"},
      {"&thetasym;", "\xCF\x91"},         // 8 characters
      {"&#x1F600;", "\xF0\x9F\x98\x80"},  // above 0xFFFF: a surrogate pair inside
      {"&#128512;", "\xF0\x9F\x98\x80"},
      {"&#x10FFFF;", "\xF4\x8F\xBF\xBF"},  // 9 characters
      {"&#x110000;", "&#x110000;"},        // no such code point
      {"&abcdefghij;", "&abcdefghij;"},    // 10 characters: too long
      {"&#0;", "&#0;"},                    // value 0
      {"&#xD800;", "&#xD800;"},            // a lone surrogate
      {"&amp", "&amp"},                    // no ";"
      {"&;", "&;"},
      {"&#;&#x;&#12a;", "&#;&#x;&#12a;"},
      {"a & b", "a & b"},
      {"&&amp;", "&&"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DataOf(c.content), c.data) << c.content;
}

TEST(XmlDocGetData, CDataContentIsReturnedAsItStands) {
  EXPECT_EQ(DataOf("<![CDATA[<b>&amp;</b>]]>"), "<b>&amp;</b>");
  // Mixed content: the CDATA sections as they stand, the text decoded, comments left out.
  EXPECT_EQ(DataOf("x<![CDATA[&lt;]]>&lt;<!-- c -->y"), "x&lt;<y");
  EXPECT_EQ(DataOf(""), "");
}

TEST(XmlDocGetData, AnElementWithChildrenHasNoData) {
  EXPECT_EQ(DataOf("text<c>1</c>"), "");
}

struct SetDataCase {
  const char* label;
  const char* before;
  const char* text;
  unsigned flags;
  const char* after;
};

class XmlDocSetData : public ::testing::TestWithParam<SetDataCase> {};

TEST_P(XmlDocSetData, WritesTheContentAndReadsItBack) {
  const SetDataCase& c = GetParam();
  XmlDoc doc;
  ASSERT_TRUE(doc.LoadFromBytes(c.before));
  ASSERT_TRUE(doc.FindElem("r") && doc.IntoElem() && doc.FindElem("k"));
  ASSERT_TRUE(doc.SetData(c.text, c.flags));
  EXPECT_EQ(doc.GetDoc(), c.after);
  if (!(c.flags & XmlDoc::kDataKeepReferences)) {
    EXPECT_EQ(doc.GetData(), c.text);
  }
  // The elements after the edited one are still found where they now stand.
  ASSERT_TRUE(doc.FindElem("m"));
  EXPECT_EQ(doc.GetData(), "after");
  ASSERT_TRUE(doc.OutOfElem() && doc.FindElem("z"));
  EXPECT_EQ(doc.GetData(), "end");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, XmlDocSetData,
    ::testing::Values(
        SetDataCase{.label = "Escaped",
                    .before = "<r><k>old</k><m>after</m></r><z>end</z>",
                    .text = "a<b&c>'\"",
                    .flags = 0,
                    .after = "<r><k>a&lt;b&amp;c&gt;'\"</k><m>after</m></r><z>end</z>"},
        SetDataCase{.label = "Shorter",
                    .before = "<r><k>a long old value</k><m>after</m></r><z>end</z>",
                    .text = "s",
                    .flags = 0,
                    .after = "<r><k>s</k><m>after</m></r><z>end</z>"},
        SetDataCase{.label = "CDataSplit",
                    .before = "<r><k>old</k><m>after</m></r><z>end</z>",
                    .text = "x]]>y",
                    .flags = XmlDoc::kDataCData,
                    .after = "<r><k><![CDATA[x]]]]><![CDATA[>y]]></k><m>after</m></r><z>end</z>"},
        SetDataCase{.label = "KeepReferences",
                    .before = "<r><k/><m>after</m></r><z>end</z>",
                    .text = "&amp; & &#65; x",
                    .flags = XmlDoc::kDataKeepReferences,
                    .after = "<r><k>&amp; &amp; &#65; x</k><m>after</m></r><z>end</z>"},
        SetDataCase{.label = "EmptyElement",
                    .before = "<r><k a='1' /><m>after</m></r><z>end</z>",
                    .text = "v",
                    .flags = 0,
                    .after = "<r><k a='1' >v</k><m>after</m></r><z>end</z>"},
        SetDataCase{.label = "Unicode",
                    .before = "<r><k>old</k><m>after</m></r><z>end</z>",
                    .text = "\xD0\x96\xF0\x9F\x98\x80",
                    .flags = 0,
                    .after = "<r><k>\xD0\x96\xF0\x9F\x98\x80</k><m>after</m></r><z>end</z>"}),
    [](const auto& info) { return info.param.label; });

TEST(XmlDocSetDataRules, OnlyAnElementWithoutChildrenTakesData) {
  XmlDoc doc;
  ASSERT_TRUE(doc.LoadFromBytes("<r><k>1</k><!--c--></r>"));
  EXPECT_FALSE(doc.SetData("x"));  // no current element
  ASSERT_TRUE(doc.FindElem("r"));
  EXPECT_FALSE(doc.SetData("x"));  // it has a child element
  ASSERT_TRUE(doc.IntoElem());
  ASSERT_EQ(doc.FindNode(XmlDoc::kNodeComment), XmlDoc::kNodeComment);
  EXPECT_FALSE(doc.SetData("x"));
  EXPECT_EQ(doc.GetDoc(), "<r><k>1</k><!--c--></r>");
}

TEST(XmlDocSetDataRules, StoringPathsLikeStartUpKeepsTheRestOfTheFile) {
  const std::string original =
      "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<DOWNLOADBL>\n  <ITEM_VERSIONFILE_PATH>.\\"
      "</ITEM_VERSIONFILE_PATH>\n  <ITEM_NVFILE_PATH/>\n</DOWNLOADBL>\n";
  XmlFile file(original);
  XmlDoc doc;
  ASSERT_TRUE(doc.Load(file.path()));
  ASSERT_TRUE(doc.FindElem("DOWNLOADBL") && doc.IntoElem());
  ASSERT_TRUE(doc.FindElem("ITEM_VERSIONFILE_PATH") && doc.SetData("C:\\Temp\\TandorUpdate\\"));
  ASSERT_TRUE(doc.FindElem("ITEM_NVFILE_PATH") && doc.SetData("C:\\Temp\\<x>\\"));
  ASSERT_TRUE(doc.Save(file.path()));
  EXPECT_EQ(ReadBytes(file.path()),
            "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<DOWNLOADBL>\n  <ITEM_VERSIONFILE_PATH>"
            "C:\\Temp\\TandorUpdate\\</ITEM_VERSIONFILE_PATH>\n  <ITEM_NVFILE_PATH>"
            "C:\\Temp\\&lt;x&gt;\\</ITEM_NVFILE_PATH>\n</DOWNLOADBL>\n");
}

}  // namespace
}  // namespace tandor::testing
