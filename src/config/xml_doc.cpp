/*
 * Reads an XML file into UTF-16 text and, in one parse pass, indexes each element's offsets,
 * lengths, level, parent, first child and siblings. Syntax problems go to result_ as named events;
 * most of them do not stop the parse. A cursor (parent_, current_, node type, offset and length,
 * and following_, the sibling the next FindElem starts from) walks the index. FindElem, IntoElem
 * and OutOfElem move it, and all moves go through SetNode so following_ stays consistent. SetData
 * edits doc_ in place and shifts the index's offsets instead of parsing again.
 */
#include "config/xml_doc.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>
#include <vector>

#include "config/path_text.h"
#include "config/xml_encoding.h"
#include "config/xml_text.h"
#include "platform/code_page.h"

namespace tandor {
namespace {

constexpr std::u16string_view kCDataOpen = u"<![CDATA[";
constexpr std::u16string_view kCDataClose = u"]]>";
constexpr std::u16string_view kCommentOpen = u"<!--";
constexpr std::u16string_view kCommentClose = u"-->";
// Offsets in the index are 32-bit.
constexpr size_t kMaxDocumentUnits = std::numeric_limits<uint32_t>::max() / 2;

// Only the four XML white-space characters count. Other control characters are text.
bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// A name stops at white space or any of these marks, so "<a/>" names "a" and "<a=1>" names "a"
// too.
bool EndsName(char16_t c) {
  return IsBlank(c) || std::u16string_view(u"<>=\\/?!\"';").find(c) != std::u16string_view::npos;
}

// Empty text counts as blank.
bool IsAllBlank(std::u16string_view text) {
  for (const char16_t c : text) {
    if (!IsBlank(c)) return false;
  }
  return true;
}

std::string Offset(uint32_t offset) {
  return std::to_string(offset);
}

// The system's text for the error of the last failed file operation.
std::string SystemErrorText() {
  // Load and Save zero errno before opening, so only an error of this operation is reported. A
  // stream failure that leaves errno at 0 reads "file error".
  return errno != 0 ? std::strerror(errno) : "file error";
}

// "]]>" cannot stand inside a CDATA section: it is split across two sections.
std::u16string CDataSection(std::u16string_view text) {
  // For example "a]]>b" becomes "<![CDATA[a]]]]><![CDATA[>b]]>". The first section holds "a]]" and
  // the second ">b".
  std::u16string out(kCDataOpen);
  size_t from = 0;
  for (size_t at = text.find(kCDataClose); at != std::u16string_view::npos;
       at = text.find(kCDataClose, from)) {
    out.append(text.substr(from, at - from));
    out += u"]]]]><![CDATA[>";
    from = at + kCDataClose.size();
  }
  out.append(text.substr(from));
  out += kCDataClose;
  return out;
}

// `text` without `open` in front and, when present, `close` at its end.
std::u16string_view StripMarkers(std::u16string_view text, size_t open, std::u16string_view close) {
  // The opener length is clamped to the text, so a short node gives an empty view. The closer is
  // removed only when present, so an unterminated node keeps everything to its end.
  text.remove_prefix(std::min(open, text.size()));
  if (text.ends_with(close)) text.remove_suffix(close.size());
  return text;
}

}  // namespace

// --- Loading and saving -------------------------------------------------------------------------

void XmlDoc::Clear() {
  // root_ 0 means no root element. UTF-8 without a byte order mark is what a fresh document is
  // saved as.
  doc_.clear();
  index_.Clear();
  root_ = 0;
  encoding_ = kEncodingUtf8;
  has_byte_order_mark_ = false;
  ResetCursor();
}

bool XmlDoc::Load(const std::string& path) {
  // result_ then holds only this load's events. LoadFromBytes clears it again, but nothing has
  // been added by then.
  result_.Clear();
  Clear();
  errno = 0;
  std::ifstream file(PathFromText(path), std::ios::binary);
  if (!file) {
    result_.Add("file_error", {{"msg", SystemErrorText()}});
    return false;
  }
  std::string bytes;
  char buffer[65536];
  // Reads 64 KiB blocks. The final short block sets failbit, but gcount() is still positive, so it
  // is appended before the loop ends.
  while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
    bytes.append(buffer, static_cast<size_t>(file.gcount()));
    // The byte count is checked after each block. LoadFromBytes checks the decoded length again.
    if (bytes.size() > kMaxDocumentUnits) {
      result_.Add("file_error", {{"msg", "file too large"}});
      return false;
    }
  }
  // At end of file only failbit and eofbit are set; badbit marks a real read error.
  if (file.bad()) {
    result_.Add("file_error", {{"msg", SystemErrorText()}});
    return false;
  }
  return LoadFromBytes(bytes);
}

bool XmlDoc::LoadFromBytes(std::string_view bytes) {
  result_.Clear();
  Clear();
  DecodedDocument decoded = DecodeDocument(bytes, result_);
  // On failure the document stays cleared and result_ holds the decoder's events.
  if (!decoded.ok || decoded.text.size() > kMaxDocumentUnits) return false;
  doc_ = std::move(decoded.text);
  encoding_ = std::move(decoded.encoding);
  has_byte_order_mark_ = decoded.has_byte_order_mark;
  // Parse problems are only recorded in result_; the load still returns true.
  Parse();
  return true;
}

bool XmlDoc::Save(const std::string& path) {
  result_.Clear();
  // The bytes are written whatever EncodeDocument added to result_.
  const std::string bytes = EncodeDocument(doc_, encoding_, has_byte_order_mark_, result_);
  errno = 0;
  std::ofstream file(PathFromText(path), std::ios::binary | std::ios::trunc);
  if (!file) {
    result_.Add("file_error", {{"msg", SystemErrorText()}});
    return false;
  }
  // The flush is checked so a buffered write error is reported here, not lost when the stream
  // closes.
  if (!file.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) || !file.flush()) {
    result_.Add("file_error", {{"msg", SystemErrorText()}});
    return false;
  }
  result_.Add("write", {{"length", std::to_string(bytes.size())}});
  return true;
}

// The current text, SetData edits included, always as UTF-8 whatever encoding the file had.
std::string XmlDoc::GetDoc() const {
  return Utf16ToUtf8(doc_);
}

// --- Parsing ------------------------------------------------------------------------------------

uint32_t XmlDoc::ScanTagEnd(uint32_t from, bool& terminated) const {
  // A quoted value is skipped whole, so in <a b=">"> only the last ">" ends the tag. An unmatched
  // quote, or a "<" before any ">", marks the tag unterminated and gives the document's end.
  for (uint32_t i = from; i < doc_.size(); ++i) {
    const char16_t c = doc_[i];
    if (c == u'"' || c == u'\'') {
      const size_t close = doc_.find(c, i + 1);
      if (close == std::u16string::npos) break;
      i = static_cast<uint32_t>(close);
    } else if (c == u'>') {
      return i + 1;
    } else if (c == u'<') {
      break;  // a new tag begins before this one ended
    }
  }
  terminated = false;
  return static_cast<uint32_t>(doc_.size());
}

// Brackets are counted so "<!DOCTYPE r [<!ENTITY e "x">]>" ends at the final ">". Quotes are
// skipped as in tags.
uint32_t XmlDoc::ScanDeclarationEnd(uint32_t from, bool& terminated) const {
  int brackets = 0;  // a document type may carry an internal subset in [ ]
  for (uint32_t i = from; i < doc_.size(); ++i) {
    const char16_t c = doc_[i];
    if (c == u'"' || c == u'\'') {
      const size_t close = doc_.find(c, i + 1);
      if (close == std::u16string::npos) break;
      i = static_cast<uint32_t>(close);
    } else if (c == u'[') {
      ++brackets;
    } else if (c == u']') {
      --brackets;
    } else if (c == u'>' && brackets <= 0) {
      return i + 1;
    }
  }
  terminated = false;
  return static_cast<uint32_t>(doc_.size());
}

XmlDoc::Markup XmlDoc::ScanMarkup(uint32_t at) const {
  const std::u16string_view rest = std::u16string_view(doc_).substr(at);
  Markup markup;
  // The search starts after the opener, so "<!-->" is not closed by its own dashes.
  auto until = [&](std::u16string_view close, size_t skip) {
    const size_t found = doc_.find(close, at + skip);
    markup.terminated = found != std::u16string::npos;
    markup.end = static_cast<uint32_t>(markup.terminated ? found + close.size() : doc_.size());
  };
  // The comment and CDATA openers are tested before the generic "<!", since both begin with it.
  // "</" is tested before a start tag.
  if (rest.starts_with(u"<?")) {
    markup.type = kNodeProcessingInstruction;
    until(u"?>", 2);
  } else if (rest.starts_with(kCommentOpen)) {
    markup.type = kNodeComment;
    until(kCommentClose, kCommentOpen.size());
  } else if (rest.starts_with(kCDataOpen)) {
    markup.type = kNodeCData;
    until(kCDataClose, kCDataOpen.size());
  } else if (rest.starts_with(u"<!")) {
    markup.type = kNodeDocumentType;
    markup.end = ScanDeclarationEnd(at + 2, markup.terminated);
  } else if (rest.starts_with(u"</")) {
    markup.type = kNodeLoneEndTag;
    markup.end = ScanTagEnd(at + 2, markup.terminated);
  } else if (rest.size() > 1 && !EndsName(rest[1])) {
    markup.type = kNodeElement;
    markup.end = ScanTagEnd(at + 1, markup.terminated);
  } else {
    markup.type = kNodeText;  // a "<" that starts no markup is text
    markup.end = at + 1;
  }
  return markup;
}

void XmlDoc::ReportUnterminated(const Markup& markup, uint32_t at) {
  // "</" is skipped for end tags and "<" otherwise. For "<?" and "<!" markup the name is empty,
  // since "!" and "?" end a name.
  const uint32_t name_at = at + (doc_[at + 1] == u'/' ? 2 : 1);
  const std::string tagname = Utf16ToUtf8(TagNameAt(name_at));
  std::string_view event = "unterminated_tag_syntax";
  if (markup.type == kNodeComment) {
    event = "comment_tag_syntax";
  } else if (markup.type == kNodeCData) {
    event = "cdata_section_syntax";
  } else if (markup.type == kNodeDocumentType) {
    // The comparison is case-sensitive, so "<!doctype" is reported as exclamation_tag_syntax.
    const bool doctype = std::u16string_view(doc_).substr(at + 2, 7) == u"DOCTYPE";
    event = doctype ? "doctype_tag_syntax" : "exclamation_tag_syntax";
  }
  result_.Add(event, {{"tagname", tagname}, {"offset", Offset(at)}});
}

std::u16string_view XmlDoc::TagNameAt(uint32_t at) const {
  uint32_t end = at;
  while (end < doc_.size() && !EndsName(doc_[end]))
    ++end;
  return std::u16string_view(doc_).substr(at, end - at);
}

std::u16string_view XmlDoc::TagName(XmlPosition position) const {
  // start + 1 skips the "<".
  return TagNameAt(index_[position].start + 1);
}

void XmlDoc::CloseElement(XmlPosition position, uint32_t end, uint32_t end_length) {
  XmlElementRecord& record = index_[position];
  // rest_length runs from the content's start through the end tag. An end_length of 0 marks an
  // element closed without an end tag of its own.
  record.rest_length = end - record.ContentStart();
  record.end_length = end_length;
}

// The open stack holds each unclosed element with its latest child, so children link in document
// order; top-level elements link through last_top. Extra top-level elements are still indexed and
// linked. A lone end tag is skipped. An element left open is closed where an enclosing end tag or
// the document ends.
void XmlDoc::Parse() {
  ResetCursor();
  struct Open {
    XmlPosition position;
    XmlPosition last_child;
  };
  std::vector<Open> open;
  XmlPosition last_top = 0;
  const auto size = static_cast<uint32_t>(doc_.size());
  uint32_t pos = 0;
  while (pos < size) {
    const size_t found = doc_.find(u'<', pos);
    const auto lt = static_cast<uint32_t>(found == std::u16string::npos ? size : found);
    // Only text before the first element is checked; "abc<r/>" reports offset 0. Comments and
    // processing instructions between are not text.
    if (root_ == 0 && !IsAllBlank(std::u16string_view(doc_).substr(pos, lt - pos))) {
      result_.Add("first_tag_syntax", {{"offset", Offset(pos)}});
    }
    if (lt == size) break;
    const Markup markup = ScanMarkup(lt);
    if (!markup.terminated) {
      ReportUnterminated(markup, lt);
      // The parse stops at the first unterminated markup. Nothing after it is indexed, and the
      // elements still open are closed at the document's end below.
      break;
    }
    pos = markup.end;
    if (markup.type == kNodeElement) {
      const XmlPosition position = index_.Add();
      // A position of 0 from Add is taken as a full index, since 0 also means "none" in every
      // link.
      if (position == 0) {
        result_.Add("unterminated_tag_syntax",
                    {{"msg", "element index full"}, {"offset", Offset(lt)}});
        break;
      }
      XmlElementRecord& record = index_[position];
      record.start = lt;
      record.start_length = markup.end - lt;
      record.level = static_cast<uint32_t>(open.size());
      record.parent = open.empty() ? 0 : open.back().position;
      // The new element follows the parent's last child, or the last top-level element. Only a
      // parent's first child gets the first_child link.
      const XmlPosition previous = open.empty() ? last_top : open.back().last_child;
      record.previous = previous;
      if (previous != 0) {
        index_[previous].next = position;
      } else if (record.parent != 0) {
        index_[record.parent].first_child = position;
      }
      if (open.empty()) {
        last_top = position;
        if (root_ == 0) {
          root_ = position;
        } else {
          result_.Add("root_has_sibling",
                      {{"tagname", Utf16ToUtf8(TagName(position))}, {"offset", Offset(lt)}});
        }
      } else {
        open.back().last_child = position;
      }
      // The character before ">" tells "<x/>" apart. Such an element is not pushed and keeps
      // rest_length 0.
      if (doc_[markup.end - 2] != u'/') open.push_back({position, 0});
    } else if (markup.type == kNodeLoneEndTag) {
      const std::u16string_view name = TagNameAt(lt + 2);
      size_t match = open.size();
      // Matching is by exact, case-sensitive name, from the innermost open element outward.
      while (match > 0 && TagName(open[match - 1].position) != name)
        --match;
      if (match == 0) {
        result_.Add("lone_end_tag", {{"tagname", Utf16ToUtf8(name)}, {"offset", Offset(lt)}});
        continue;
      }
      // For "<a><b></a>", b is reported and closed at the offset of "</a>", so its content runs up
      // to that end tag.
      while (open.size() > match) {
        const XmlPosition unended = open.back().position;
        result_.Add("unended_start_tag", {{"tagname", Utf16ToUtf8(TagName(unended))},
                                          {"offset", Offset(index_[unended].start)},
                                          {"offset2", Offset(lt)}});
        CloseElement(unended, lt, 0);
        open.pop_back();
      }
      CloseElement(open.back().position, markup.end, markup.end - lt);
      open.pop_back();
    }
  }
  // Elements still open at the end of the text are closed at the document's end.
  while (!open.empty()) {
    const XmlPosition unended = open.back().position;
    result_.Add("unended_start_tag", {{"tagname", Utf16ToUtf8(TagName(unended))},
                                      {"offset", Offset(index_[unended].start)}});
    CloseElement(unended, size, 0);
    open.pop_back();
  }
  if (root_ == 0) result_.Add("no_root_element");
  ResetCursor();
}

// --- Cursor -------------------------------------------------------------------------------------

void XmlDoc::ResetCursor() {
  // parent_ 0 is the top level. Node type 0 is the place before the first sibling, so following_
  // becomes root_.
  parent_ = 0;
  SetNode(0, 0, 0, 0);
}

// following_ is an element's next sibling, the first sibling at type 0, or, for other nodes, the
// value FindNode passes in.
void XmlDoc::SetNode(int type, XmlPosition position, uint32_t offset, uint32_t length,
                     XmlPosition following) {
  node_type_ = type;
  current_ = position;
  node_offset_ = offset;
  node_length_ = length;
  if (type == kNodeElement) {
    following_ = index_[position].next;
  } else if (type == 0) {
    following_ = FirstSibling();
  } else {
    following_ = following;
  }
}

XmlPosition XmlDoc::FirstSibling() const {
  return parent_ ? index_[parent_].first_child : root_;
}

// The search starts at following_ and goes only forward through siblings. An empty name matches
// any element. On failure the cursor is left unchanged.
bool XmlDoc::FindElem(std::string_view name) {
  const std::u16string wanted = Utf8ToUtf16(name);
  for (XmlPosition p = following_; p != 0; p = index_[p].next) {
    if (wanted.empty() || TagName(p) == wanted) {
      SetNode(kNodeElement, p, 0, 0);
      return true;
    }
  }
  return false;
}

// The cursor then stands before the element's first child.
bool XmlDoc::IntoElem() {
  if (node_type_ != kNodeElement) return false;
  parent_ = current_;
  SetNode(0, 0, 0, 0);
  return true;
}

// The element left becomes the current node, so the next FindElem continues with its next sibling.
// At the top level nothing changes.
bool XmlDoc::OutOfElem() {
  if (parent_ == 0) return false;
  const XmlPosition element = parent_;
  parent_ = index_[element].parent;
  SetNode(kNodeElement, element, 0, 0);
  return true;
}

// Walks the parent's raw content from just after the current node and classifies each piece. An
// element counts only when it is the next indexed sibling. Blank text is skipped. A mask of 0
// accepts any type. Returns 0, with the cursor unchanged, at the end of the content.
int XmlDoc::FindNode(int type_mask) {
  const uint32_t limit =
      parent_ ? index_[parent_].ContentEnd() : static_cast<uint32_t>(doc_.size());
  uint32_t offset = parent_ ? index_[parent_].ContentStart() : 0;
  if (node_type_ == kNodeElement) {
    offset = index_[current_].End();
  } else if (node_type_ != 0) {
    offset = node_offset_ + node_length_;
  }
  XmlPosition next_element = following_;
  while (offset < limit) {
    int type = kNodeText;
    uint32_t end = limit;
    XmlPosition element = 0;
    if (doc_[offset] == u'<') {
      const Markup markup = ScanMarkup(offset);
      type = markup.type;
      end = std::min(markup.end, limit);
      if (type == kNodeElement) {
        // Indexed siblings are met in order, so only the next one can start here.
        if (next_element != 0 && index_[next_element].start == offset) {
          element = next_element;
          next_element = index_[element].next;
          end = std::min(index_[element].End(), limit);
        } else {
          type = kNodeText;  // a tag the parse gave up on
        }
      }
    } else {
      const size_t next = doc_.find(u'<', offset);
      end = static_cast<uint32_t>(std::min<size_t>(next, limit));
      // White-space-only runs are not nodes; type 0 makes the loop skip them.
      if (IsAllBlank(std::u16string_view(doc_).substr(offset, end - offset))) type = 0;
    }
    if (type != 0 && (type_mask == 0 || (type & type_mask) != 0)) {
      // next_element is passed on so a later FindElem resumes after this node.
      SetNode(type, element, offset, end - offset, next_element);
      return type;
    }
    offset = end;
  }
  return 0;
}

std::string XmlDoc::GetTagName() const {
  return node_type_ == kNodeElement ? Utf16ToUtf8(TagName(current_)) : std::string();
}

// --- Data ---------------------------------------------------------------------------------------

// Element content without child elements: text with references decoded, CDATA sections as they
// stand, comments and processing instructions left out.
std::u16string XmlDoc::DecodeContent(std::u16string_view content) const {
  std::u16string out;
  size_t pos = 0;
  // A "<" that opens no CDATA section, comment or processing instruction is kept as a plain "<".
  // Markup without its closer runs to the content's end.
  while (pos < content.size()) {
    size_t lt = content.find(u'<', pos);
    if (lt == std::u16string_view::npos) lt = content.size();
    out += DecodeCharacterReferences(content.substr(pos, lt - pos));
    if (lt == content.size()) break;
    const std::u16string_view rest = content.substr(lt);
    std::u16string_view close;
    if (rest.starts_with(kCDataOpen)) {
      close = kCDataClose;
    } else if (rest.starts_with(kCommentOpen)) {
      close = kCommentClose;
    } else if (rest.starts_with(u"<?")) {
      close = u"?>";
    } else {
      out += u'<';
      pos = lt + 1;
      continue;
    }
    size_t end = rest.find(close);
    end = end == std::u16string_view::npos ? rest.size() : end + close.size();
    if (rest.starts_with(kCDataOpen))
      out += StripMarkers(rest.substr(0, end), kCDataOpen.size(), close);
    pos = lt + end;
  }
  return out;
}

std::string XmlDoc::GetData() const {
  const std::u16string_view doc(doc_);
  if (node_type_ == kNodeElement) {
    const XmlElementRecord& record = index_[current_];
    // An element with child elements gives empty data.
    if (record.first_child != 0) return {};
    const std::u16string_view content =
        doc.substr(record.ContentStart(), record.ContentEnd() - record.ContentStart());
    // When the content is a single CDATA section, its text is returned as it stands. For example
    // "<![CDATA[a]]>" gives "a", while "<![CDATA[a]]>b" goes through DecodeContent and gives "ab".
    if (content.starts_with(kCDataOpen) &&
        content.find(kCDataClose) == content.size() - kCDataClose.size()) {
      return Utf16ToUtf8(StripMarkers(content, kCDataOpen.size(), kCDataClose));
    }
    return Utf16ToUtf8(DecodeContent(content));
  }
  // Other nodes give their text without markers. "</x>" gives "x" and "<!DOCTYPE r>" gives
  // "DOCTYPE r".
  const std::u16string_view node = doc.substr(node_offset_, node_length_);
  switch (node_type_) {
    case kNodeText:
      return Utf16ToUtf8(DecodeCharacterReferences(node));
    case kNodeCData:
      return Utf16ToUtf8(StripMarkers(node, kCDataOpen.size(), kCDataClose));
    case kNodeProcessingInstruction:
      return Utf16ToUtf8(StripMarkers(node, 2, u"?>"));
    case kNodeComment:
      return Utf16ToUtf8(StripMarkers(node, kCommentOpen.size(), kCommentClose));
    case kNodeLoneEndTag:
      return Utf16ToUtf8(StripMarkers(node, 2, u">"));
    case kNodeDocumentType:
      return Utf16ToUtf8(StripMarkers(node, 2, u">"));
    default:
      return {};
  }
}

void XmlDoc::ReplaceText(uint32_t offset, uint32_t length, std::u16string_view text) {
  doc_.replace(offset, length, text);
  // Unsigned arithmetic wraps, so adding the difference also moves offsets back.
  const uint32_t difference = static_cast<uint32_t>(text.size()) - length;
  const XmlElementRecord& edited = index_[current_];
  for (XmlPosition p = 1; p < index_.End(); ++p) {
    // Only records that start after the edited element move. For example, replacing 5 units with 3
    // gives a difference of 0xFFFFFFFE, and a start of 100 becomes 98. The edited record's own
    // lengths are left to the caller.
    if (index_[p].start > edited.start) index_[p].start += difference;
  }
  // Each ancestor's content holds the edit, so its rest_length changes by the same difference.
  for (XmlPosition p = edited.parent; p != 0; p = index_[p].parent) {
    index_[p].rest_length += difference;
  }
}

bool XmlDoc::SetData(std::string_view text, unsigned flags) {
  // Only a leaf element can be set. The flags choose a CDATA section, or escaping that keeps or
  // escapes existing references.
  if (node_type_ != kNodeElement || index_[current_].first_child != 0) return false;
  const std::u16string value = Utf8ToUtf16(text);
  const std::u16string content =
      (flags & kDataCData)
          ? CDataSection(value)
          : EscapeText(value, (flags & kDataKeepReferences) ? kEscapeKeepReferences : kEscapeText);
  // An edit that would pass the size limit returns false with the document unchanged.
  if (doc_.size() + content.size() > kMaxDocumentUnits) return false;
  // A copy is taken because ReplaceText reads this record's unchanged start. The new lengths are
  // written back once the text is replaced.
  XmlElementRecord record = index_[current_];
  // End() - 2 is the "/" of "/>" when the element was written empty.
  const bool empty_element = record.rest_length == 0 && doc_[record.End() - 2] == u'/';
  if (empty_element) {
    // <name/> becomes <name>content</name>.
    const std::u16string start_tag = doc_.substr(record.start, record.start_length - 2) + u">";
    const std::u16string end_tag = u"</" + std::u16string(TagName(current_)) + u">";
    ReplaceText(record.start, record.start_length, start_tag + content + end_tag);
    record.start_length = static_cast<uint32_t>(start_tag.size());
    record.rest_length = static_cast<uint32_t>(content.size() + end_tag.size());
    record.end_length = static_cast<uint32_t>(end_tag.size());
  } else {
    const uint32_t old_length = record.ContentEnd() - record.ContentStart();
    ReplaceText(record.ContentStart(), old_length, content);
    // When the new content is shorter, the unsigned difference wraps, as in ReplaceText.
    record.rest_length += static_cast<uint32_t>(content.size()) - old_length;
  }
  index_[current_] = record;
  return true;
}

}  // namespace tandor
