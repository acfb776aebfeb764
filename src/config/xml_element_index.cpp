#include "config/xml_element_index.h"

namespace tandor {

void XmlElementIndex::Clear() {
  segments_.clear();
  next_ = 1;
}

XmlPosition XmlElementIndex::Add() {
  if (next_ == 0) return 0;  // wrapped: every position is taken
  const uint32_t segment = next_ >> 16;
  if (segment >= segments_.size()) {
    segments_.push_back(std::make_unique<std::vector<XmlElementRecord>>());
    // Record 0 of segment 0 is the unused "none" position.
    if (segment == 0) segments_.back()->emplace_back();
  }
  segments_[segment]->emplace_back();
  return next_++;
}

XmlElementRecord& XmlElementIndex::operator[](XmlPosition position) {
  return (*segments_[position >> 16])[position & 0xFFFF];
}

const XmlElementRecord& XmlElementIndex::operator[](XmlPosition position) const {
  return (*segments_[position >> 16])[position & 0xFFFF];
}

}  // namespace tandor
