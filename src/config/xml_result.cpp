#include "config/xml_result.h"

#include "config/xml_text.h"
#include "platform/code_page.h"

namespace tandor {

void XmlResult::Clear() {
  text_.clear();
  full_ = false;
}

void XmlResult::Add(std::string_view event, std::initializer_list<Attribute> attributes) {
  if (full_) return;
  std::string element = "<" + std::string(event);
  for (const auto& [name, value] : attributes) {
    element += " " + std::string(name) + "=\"" +
               Utf16ToUtf8(EscapeText(Utf8ToUtf16(value), kEscapeAttribute)) + "\"";
  }
  element += "/>";
  if (text_.size() + element.size() > kCapacity) {
    full_ = true;
    return;
  }
  text_ += element;
}

}  // namespace tandor
