// XmlDoc: load any bytes, walk every node of the document with the cursor, then replace the
// content of the first element that takes data and check that it reads back unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/xml_doc.h"
#include "platform/code_page.h"

namespace {

constexpr int kMaxDepth = 64;

void Walk(tandor::XmlDoc& doc, int depth) {
  while (const int type = doc.FindNode()) {
    (void)doc.GetData();
    (void)doc.GetTagName();
    if (type == tandor::XmlDoc::kNodeElement && depth < kMaxDepth && doc.IntoElem()) {
      Walk(doc, depth + 1);
      if (!doc.OutOfElem()) __builtin_trap();
    }
  }
}

void CheckSetData(tandor::XmlDoc& doc, std::string_view text, unsigned flags) {
  // The first top-level element, or its first child element.
  if (!doc.FindElem()) return;
  if (!doc.SetData(text, flags)) {
    if (!doc.IntoElem() || !doc.FindElem() || !doc.SetData(text, flags)) return;
  }
  // What was written reads back as the same text (invalid UTF-8 aside, which becomes U+FFFD).
  const std::string expected = tandor::Utf16ToUtf8(tandor::Utf8ToUtf16(text));
  if ((flags & tandor::XmlDoc::kDataKeepReferences) == 0 && doc.GetData() != expected) {
    __builtin_trap();
  }
  tandor::XmlDoc again;
  (void)again.LoadFromBytes(doc.GetDoc());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const unsigned flags = data[0] & 3;
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  // The first line (up to a newline) is the text to set; the rest is the document.
  const size_t newline = input.find('\n');
  const std::string_view text = newline == std::string_view::npos ? "" : input.substr(0, newline);
  const std::string_view bytes =
      newline == std::string_view::npos ? input : input.substr(newline + 1);

  tandor::XmlDoc doc;
  if (!doc.LoadFromBytes(bytes)) return 0;
  if (doc.GetResult().size() > 1000) __builtin_trap();
  Walk(doc, 0);
  tandor::XmlDoc fresh;
  (void)fresh.LoadFromBytes(bytes);
  CheckSetData(fresh, text, flags);
  return 0;
}
