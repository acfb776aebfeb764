// The cursor: FindElem, IntoElem, OutOfElem, FindNode, and the structure events of the parse.
#include <gtest/gtest.h>

#include <vector>

#include "config/xml_doc.h"

namespace tandor {
namespace {

// A failed load is reported by EXPECT, but the document is still returned, so later checks fail
// with their own messages.
XmlDoc Parse(std::string_view text) {
  XmlDoc doc;
  EXPECT_TRUE(doc.LoadFromBytes(text));
  return doc;
}

TEST(XmlDocCursor, FindElemSearchesForwardOnlyAndStaysPutWhenNothingIsFound) {
  XmlDoc doc = Parse("<r><a>1</a><b>2</b><c>3</c></r>");
  ASSERT_TRUE(doc.FindElem("r"));
  ASSERT_TRUE(doc.IntoElem());
  ASSERT_TRUE(doc.FindElem("b"));
  EXPECT_FALSE(doc.FindElem("a"));  // stands before the current element
  EXPECT_EQ(doc.GetData(), "2");
  // A failed search leaves the cursor on b, so the next search still starts after it.
  EXPECT_FALSE(doc.FindElem("x"));
  EXPECT_EQ(doc.GetTagName(), "b");
  ASSERT_TRUE(doc.FindElem());  // the empty name takes the next element
  EXPECT_EQ(doc.GetData(), "3");
  EXPECT_FALSE(doc.FindElem());
}

TEST(XmlDocCursor, NamesMatchExactlyAndWhole) {
  XmlDoc doc = Parse("<r><ab>1</ab><A>2</A><a x='1'>3</a><a/></r>");
  ASSERT_TRUE(doc.FindElem("r") && doc.IntoElem());
  // Only the third child matches a: ab is longer, A differs in case, and attributes don't matter.
  // The next match is the self-closing a, whose data is empty.
  ASSERT_TRUE(doc.FindElem("a"));
  EXPECT_EQ(doc.GetData(), "3");
  ASSERT_TRUE(doc.FindElem("a"));
  EXPECT_EQ(doc.GetData(), "");
}

TEST(XmlDocCursor, IntoAndOutOfElements) {
  XmlDoc doc = Parse("<r><p><k>1</k></p><q>2</q></r>");
  EXPECT_FALSE(doc.IntoElem());  // no current element yet
  EXPECT_FALSE(doc.OutOfElem());
  ASSERT_TRUE(doc.FindElem("r") && doc.IntoElem());
  // FindElem looks only at the children of the element entered, not at deeper elements.
  EXPECT_FALSE(doc.FindElem("k"));  // not a child of r
  ASSERT_TRUE(doc.FindElem("p") && doc.IntoElem() && doc.FindElem("k"));
  EXPECT_EQ(doc.GetData(), "1");
  // OutOfElem makes the parent current again, so the next FindElem continues among p's siblings.
  ASSERT_TRUE(doc.OutOfElem());
  EXPECT_EQ(doc.GetTagName(), "p");
  ASSERT_TRUE(doc.FindElem("q"));
  EXPECT_EQ(doc.GetData(), "2");
  ASSERT_TRUE(doc.OutOfElem());
  EXPECT_EQ(doc.GetTagName(), "r");
  // At the top level there is no parent to leave.
  EXPECT_FALSE(doc.OutOfElem());
}

TEST(XmlDocCursor, FindNodeVisitsEveryNodeTypeWithItsText) {
  // The node data are: the DOCTYPE without its angle brackets, the PI and comment contents, the
  // CDATA text as written, text with &amp; decoded, and the name of an end tag that has no start
  // tag.
  XmlDoc doc =
      Parse("<!DOCTYPE r><r><?pi data?><!--note--><![CDATA[<c>]]>a&amp;b</x>\n  <e>1</e></r>");
  ASSERT_EQ(doc.FindNode(), XmlDoc::kNodeDocumentType);
  EXPECT_EQ(doc.GetData(), "DOCTYPE r");
  ASSERT_EQ(doc.FindNode(), XmlDoc::kNodeElement);
  ASSERT_TRUE(doc.IntoElem());
  const std::vector<std::pair<int, std::string>> expected = {
      {XmlDoc::kNodeProcessingInstruction, "pi data"},
      {XmlDoc::kNodeComment, "note"},
      {XmlDoc::kNodeCData, "<c>"},
      {XmlDoc::kNodeText, "a&b"},
      {XmlDoc::kNodeLoneEndTag, "x"},
      {XmlDoc::kNodeElement, "1"},
  };
  for (const auto& [type, data] : expected) {
    ASSERT_EQ(doc.FindNode(), type);
    EXPECT_EQ(doc.GetData(), data);
  }
  // 0 means there is no further node. As with FindElem, the cursor stays on the last match.
  EXPECT_EQ(doc.FindNode(), 0);
  EXPECT_EQ(doc.GetTagName(), "e");  // unchanged
}

TEST(XmlDocCursor, FindNodeFiltersByTypeAndFindElemGoesOnFromANode) {
  XmlDoc doc = Parse("<r><a/><!--one--><b/><!--two--><c/></r>");
  ASSERT_TRUE(doc.FindElem("r") && doc.IntoElem());
  // With a type given, FindNode skips the other nodes, so two calls land on the second comment.
  ASSERT_EQ(doc.FindNode(XmlDoc::kNodeComment), XmlDoc::kNodeComment);
  ASSERT_EQ(doc.FindNode(XmlDoc::kNodeComment), XmlDoc::kNodeComment);
  EXPECT_EQ(doc.GetData(), "two");
  // FindElem continues from the comment's position rather than from the last element, so it
  // reaches c.
  ASSERT_TRUE(doc.FindElem());
  EXPECT_EQ(doc.GetTagName(), "c");
}

TEST(XmlDocCursor, IndexGrowsPastOneSegment) {
  constexpr int kElements = 70000;  // more than the 65536 records of one segment
  std::string text = "<r>";
  for (int i = 0; i < kElements; ++i)
    text += "<i>" + std::to_string(i) + "</i>";
  text += "</r><tail>t</tail>";
  XmlDoc doc = Parse(text);
  ASSERT_TRUE(doc.FindElem("r") && doc.IntoElem());
  int count = 0;
  while (doc.FindElem("i"))
    ++count;
  EXPECT_EQ(count, kElements);
  EXPECT_EQ(doc.GetData(), std::to_string(kElements - 1));
  ASSERT_TRUE(doc.SetData("last"));  // shifts nothing after it within r, but the tail
  ASSERT_TRUE(doc.OutOfElem() && doc.FindElem("tail"));
  EXPECT_EQ(doc.GetData(), "t");
}

// Each case holds one malformed input and a fragment of the event XML that GetResult must contain
// after parsing it.
struct StructureCase {
  const char* label;
  const char* text;
  const char* event;
};

class XmlDocStructure : public ::testing::TestWithParam<StructureCase> {};

TEST_P(XmlDocStructure, RecordsTheEvent) {
  XmlDoc doc = Parse(GetParam().text);
  // The event only has to appear somewhere in the result.
  EXPECT_NE(doc.GetResult().find(GetParam().event), std::string::npos) << doc.GetResult();
}

// Offsets are byte positions of a tag's <. In <a/><b/> the b tag starts at 4, and in <a></b></a>
// the stray </b> starts at 3. For <a><b></a>, offset2 is 6, where the </a> that ends the unclosed
// b begins.
INSTANTIATE_TEST_SUITE_P(
    Cases, XmlDocStructure,
    ::testing::Values(
        StructureCase{.label = "RootHasSibling",
                      .text = "<a/><b/>",
                      .event = "<root_has_sibling tagname=\"b\" offset=\"4\"/>"},
        StructureCase{
            .label = "NoRootElement", .text = "<!-- only -->", .event = "<no_root_element/>"},
        StructureCase{.label = "TextBeforeRoot",
                      .text = "hello<a/>",
                      .event = "<first_tag_syntax offset=\"0\"/>"},
        StructureCase{
            .label = "OpenComment", .text = "<a><!-- x</a>", .event = "<comment_tag_syntax"},
        StructureCase{
            .label = "OpenCData", .text = "<a><![CDATA[x</a>", .event = "<cdata_section_syntax"},
        StructureCase{.label = "OpenDoctype",
                      .text = "<!DOCTYPE a [ <!ENTITY x 'y'>",
                      .event = "<doctype_tag_syntax"},
        StructureCase{
            .label = "OpenExclamation", .text = "<a/><!x", .event = "<exclamation_tag_syntax"},
        StructureCase{.label = "OpenTag",
                      .text = "<a><b x='1'</a>",
                      .event = "<unterminated_tag_syntax tagname=\"b\""},
        StructureCase{.label = "OpenEndTag",
                      .text = "<a></a",
                      .event = "<unterminated_tag_syntax tagname=\"a\""},
        StructureCase{.label = "LoneEndTag",
                      .text = "<a></b></a>",
                      .event = "<lone_end_tag tagname=\"b\" offset=\"3\"/>"},
        StructureCase{.label = "UnendedStartTag",
                      .text = "<a><b></a>",
                      .event = "<unended_start_tag tagname=\"b\" offset=\"3\" offset2=\"6\"/>"}),
    [](const auto& info) { return info.param.label; });

TEST(XmlDocStructure, AnUnendedElementEndsWhereItsParentEnds) {
  XmlDoc doc = Parse("<r><b>text<c>1</c></r>");
  // b has no end tag, so it ends where </r> ends r, and c is found as b's child.
  ASSERT_TRUE(doc.FindElem("r") && doc.IntoElem() && doc.FindElem("b") && doc.IntoElem());
  ASSERT_TRUE(doc.FindElem("c"));
  EXPECT_EQ(doc.GetData(), "1");
}

TEST(XmlDocStructure, TheResultStopsGrowingAt1000Characters) {
  std::string text;
  for (int i = 0; i < 200; ++i)
    text += "<a" + std::to_string(i) + ">";
  XmlDoc doc = Parse(text);
  // 200 unclosed start tags yield many more events than fit. The result is capped at 1000
  // characters and still ends with a complete event's />.
  EXPECT_LE(doc.GetResult().size(), 1000u);
  EXPECT_GT(doc.GetResult().size(), 900u);
  EXPECT_TRUE(doc.GetResult().ends_with("/>"));
}

}  // namespace
}  // namespace tandor
