// What happened during a document's last load, parse or save, as a string of empty elements,
// one per event: <read encoding="UTF-8" length="1200"/><root_has_sibling tagname="b" .../>.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace tandor {

class XmlResult {
 public:
  // The result stops growing at this many characters; an event that would pass it is dropped,
  // and so is every later one.
  static constexpr size_t kCapacity = 1000;

  using Attribute = std::pair<std::string_view, std::string>;

  void Clear();
  void Add(std::string_view event, std::initializer_list<Attribute> attributes = {});
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
  bool full_ = false;
};

}  // namespace tandor
