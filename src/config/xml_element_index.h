// The element index of an XmlDoc: one record per element, in segments of 65536 records that are
// added as the document grows, so that a large document never moves the records it already has.
// A position names a record: upper 16 bits the segment, lower 16 bits the record in it. Position
// 0 means "none" and is never handed out.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace tandor {

using XmlPosition = uint32_t;

struct XmlElementRecord {
  uint32_t start = 0;         // offset of "<" of the start tag in the document text
  uint32_t start_length = 0;  // length of the start tag
  uint32_t rest_length = 0;   // content and end tag
  uint32_t end_length = 0;    // end tag alone (0: empty element, or no end tag was found)
  uint32_t level = 0;         // depth: 0 for top-level elements
  XmlPosition parent = 0;
  XmlPosition first_child = 0;
  XmlPosition next = 0;
  XmlPosition previous = 0;

  uint32_t ContentStart() const { return start + start_length; }
  uint32_t ContentEnd() const { return start + start_length + rest_length - end_length; }
  uint32_t End() const { return start + start_length + rest_length; }
};

class XmlElementIndex {
 public:
  static constexpr uint32_t kSegmentRecords = 65536;

  void Clear();
  // A new record's position; 0 when the index is full (2^32 - 1 records).
  XmlPosition Add();
  XmlElementRecord& operator[](XmlPosition position);
  const XmlElementRecord& operator[](XmlPosition position) const;
  // Records in use, including the unused position 0.
  uint32_t End() const { return next_; }

 private:
  std::vector<std::unique_ptr<std::vector<XmlElementRecord>>> segments_;
  XmlPosition next_ = 1;
};

}  // namespace tandor
