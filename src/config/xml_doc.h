// XmlDoc: the system's small XML document. It holds a whole file as UTF-16 text, indexes its
// elements once, and moves a cursor through them: FindElem finds the next sibling element,
// IntoElem steps into the current element and OutOfElem back out; GetData reads the current
// node's text, SetData replaces an element's content, and Save writes the document back in the
// encoding it was read in. No operation throws: failures are false results, and GetResult tells
// what happened during the last load, parse or save.
//
// Names and texts cross this interface as UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "config/xml_element_index.h"
#include "config/xml_result.h"

namespace tandor {

class XmlDoc {
 public:
  // Node types, as bit values (FindNode takes a mask of them).
  enum NodeType : int {
    kNodeElement = 1,
    kNodeText = 2,
    kNodeCData = 8,
    kNodeProcessingInstruction = 16,
    kNodeComment = 32,
    kNodeDocumentType = 64,
    kNodeLoneEndTag = 128,
  };

  // SetData flags.
  static constexpr unsigned kDataText = 0;
  static constexpr unsigned kDataCData = 1;           // wrap the text in a CDATA section
  static constexpr unsigned kDataKeepReferences = 2;  // keep "&" of well-formed references

  // Reads, decodes and parses a file. false: it could not be opened or read, or its bytes are
  // not valid in their encoding; the document is then empty.
  bool Load(const std::string& path);
  // The same from bytes already in memory (the contents of a file).
  bool LoadFromBytes(std::string_view bytes);
  // Writes the document in the encoding it was loaded in, with a byte-order mark if the loaded
  // file had one. false: the file could not be written.
  bool Save(const std::string& path);

  // Finds the next sibling element after the current node (the first element of this level when
  // there is no current node) whose tag name is `name` exactly; an empty name matches any
  // element. false leaves the cursor where it was.
  bool FindElem(std::string_view name = {});
  // Steps into the current element: it becomes the parent, with no current node yet.
  bool IntoElem();
  // Steps back out: the parent becomes the current element again.
  bool OutOfElem();
  // Moves to the next sibling node of any type in `type_mask` (0: any type; text made only of
  // blanks is no node). Returns the node's type, or 0 (cursor unchanged) when none is left.
  int FindNode(int type_mask = 0);

  int GetNodeType() const { return node_type_; }
  std::string GetTagName() const;
  // The current node's text (see the .cpp for the rules of each node type).
  std::string GetData() const;
  // Replaces the content of the current element, which must have no child elements.
  bool SetData(std::string_view text, unsigned flags = kDataText);

  const std::string& GetResult() const { return result_.Text(); }
  // The whole document text as UTF-8.
  std::string GetDoc() const;
  const std::string& Encoding() const { return encoding_; }
  bool HasByteOrderMark() const { return has_byte_order_mark_; }

 private:
  struct Markup {
    int type = 0;      // a NodeType; kNodeLoneEndTag stands for any end tag here
    uint32_t end = 0;  // offset after the markup
    bool terminated = true;
  };

  void Clear();
  void Parse();
  Markup ScanMarkup(uint32_t at) const;
  uint32_t ScanTagEnd(uint32_t from, bool& terminated) const;
  uint32_t ScanDeclarationEnd(uint32_t from, bool& terminated) const;
  void ReportUnterminated(const Markup& markup, uint32_t at);
  std::u16string_view TagNameAt(uint32_t at) const;
  std::u16string_view TagName(XmlPosition position) const;
  void CloseElement(XmlPosition position, uint32_t end, uint32_t end_length);
  void ResetCursor();
  // `following` is the next sibling element after a node that is no element.
  void SetNode(int type, XmlPosition position, uint32_t offset, uint32_t length,
               XmlPosition following = 0);
  XmlPosition FirstSibling() const;
  std::u16string DecodeContent(std::u16string_view content) const;
  void ReplaceText(uint32_t offset, uint32_t length, std::u16string_view text);

  std::u16string doc_;
  XmlElementIndex index_;
  XmlPosition root_ = 0;  // the first top-level element
  std::string encoding_;
  bool has_byte_order_mark_ = false;
  XmlResult result_;

  XmlPosition parent_ = 0;
  XmlPosition current_ = 0;  // the current element, when the current node is one
  int node_type_ = 0;        // 0: no current node
  uint32_t node_offset_ = 0;
  uint32_t node_length_ = 0;
  XmlPosition following_ = 0;  // the first sibling element after the current node
};

}  // namespace tandor
