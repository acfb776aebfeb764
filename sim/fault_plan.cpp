#include "fault_plan.h"

#include <charconv>

namespace tandor::sim {
namespace {

std::optional<uint64_t> ParseNumber(const std::string& text, uint64_t max) {
  uint64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || ptr != end || value > max) return std::nullopt;
  return value;
}

std::vector<std::string> SplitColons(const std::string& text) {
  std::vector<std::string> pieces;
  size_t start = 0;
  for (;;) {
    const size_t colon = text.find(':', start);
    pieces.push_back(text.substr(start, colon - start));
    if (colon == std::string::npos) return pieces;
    start = colon + 1;
  }
}

}  // namespace

bool AddFault(FaultPlan& plan, const std::string& text) {
  const size_t equals = text.find('=');
  if (equals == std::string::npos || equals + 1 == text.size()) return false;
  const std::string kind = text.substr(0, equals);
  const std::string value = text.substr(equals + 1);
  FaultPlan updated = plan;
  if (kind == "corrupt-crc") {
    updated.corrupt_crc_in = value;
  } else if (kind == "drop-reply") {
    updated.drop_reply_in = value;
  } else if (kind == "silent-from") {
    updated.silent_from = value;
  } else if (kind == "nak-dmss-write") {
    const auto n = ParseNumber(value, UINT32_MAX);
    if (!n || *n == 0) return false;
    updated.nak_dmss_write = static_cast<uint32_t>(*n);
  } else if (kind == "checksum-wrong") {
    // The partition name may itself hold colons ("0:SBL1"): the last two pieces are numbers.
    const std::vector<std::string> pieces = SplitColons(value);
    if (pieces.size() < 3) return false;
    const auto block = ParseNumber(pieces[pieces.size() - 2], UINT32_MAX);
    const auto times = ParseNumber(pieces.back(), 2);
    if (!block || !times || *times == 0) return false;
    const size_t name_end = value.size() - pieces.back().size() - pieces[pieces.size() - 2].size();
    updated.checksum_partition = value.substr(0, name_end - 2);
    if (updated.checksum_partition->empty()) return false;
    updated.checksum_block = static_cast<uint32_t>(*block);
    updated.checksum_wrong_times = static_cast<uint32_t>(*times);
  } else if (kind == "refuse-nv-write") {
    const auto id = ParseNumber(value, UINT16_MAX);
    if (!id) return false;
    updated.refuse_nv_write = static_cast<uint16_t>(*id);
  } else if (kind == "disconnect") {
    const size_t colon = value.rfind(':');
    std::optional<uint64_t> bytes = 0;
    std::string phase = value;
    if (colon != std::string::npos) {
      bytes = ParseNumber(value.substr(colon + 1), UINT64_MAX);
      if (bytes)
        phase = value.substr(0, colon);
      else
        bytes = 0;  // the colon belongs to the phase name ("open:SBL1")
    }
    if (phase.empty()) return false;
    updated.disconnect_in = phase;
    updated.disconnect_after_bytes = *bytes;
  } else {
    return false;
  }
  plan = std::move(updated);
  return true;
}

}  // namespace tandor::sim
