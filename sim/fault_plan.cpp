/*
 * Turns one "KIND=VALUE" text into settings of a FaultPlan. AddFault splits the text at its first
 * '=', picks the fields by kind, and fills a copy of the plan so that a rejected text leaves the
 * caller's plan as it was. Block faults go through AddBlockFault, which relies on ParseBlockTarget
 * to take the numbers off the end of a colon-separated value, and NV backup failures go through
 * ParseNvJobFailure. Every number passes through ParseNumber with the maximum of the field it
 * lands in.
 */
#include "fault_plan.h"

#include <charconv>

namespace tandor::sim {
namespace {

// Accepts only plain decimal digits that use up the whole text and stay within `max`: "", "12a",
// "-1" and " 7" are all rejected, because from_chars takes no sign or leading space and stops at
// the first non-digit.
std::optional<uint64_t> ParseNumber(const std::string& text, uint64_t max) {
  uint64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || ptr != end || value > max) return std::nullopt;
  return value;
}

// Always yields at least one piece: "" gives one empty piece, "a::b" gives "a", "", "b". On the
// last piece `colon` is npos, so substr takes the rest of the text.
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

// "PARTITION:BLOCK" followed by `extra` more numbers. The partition name may itself hold colons
// ("0:SBL1"): the numbers are the last pieces.
struct BlockTarget {
  RawBlock block;
  std::vector<uint64_t> extra;
};

// Example with extra 1 and "0:SBL1:3:2": the pieces are 0, SBL1, 3, 2 and first_number is 2, so
// the block is 3, extra is {2} and the partition is rebuilt as "0:SBL1".
std::optional<BlockTarget> ParseBlockTarget(const std::string& text, size_t extra) {
  const std::vector<std::string> pieces = SplitColons(text);
  // At least one piece for the partition, one for the block and `extra` for the numbers.
  if (pieces.size() < extra + 2) return std::nullopt;
  BlockTarget target;
  const size_t first_number = pieces.size() - extra - 1;
  for (size_t i = first_number; i < pieces.size(); ++i) {
    const auto number = ParseNumber(pieces[i], UINT32_MAX);
    if (!number) return std::nullopt;
    if (i == first_number) {
      target.block.block = static_cast<uint32_t>(*number);
    } else {
      target.extra.push_back(*number);
    }
  }
  for (size_t i = 0; i < first_number; ++i)
    target.block.partition += (i == 0 ? "" : ":") + pieces[i];
  // Rejects texts such as ":3", whose only partition piece is empty.
  if (target.block.partition.empty()) return std::nullopt;
  return target;
}

// STATE[:VALUE1[:VALUE2]]: a failure state (not 0, which is success, nor 5, which is "busy").
std::optional<NvJobFailure> ParseNvJobFailure(const std::string& text) {
  const std::vector<std::string> pieces = SplitColons(text);
  // Values left out stay nullopt.
  if (pieces.size() > 3) return std::nullopt;
  const auto state = ParseNumber(pieces[0], UINT8_MAX);
  if (!state || *state == 0 || *state == 5) return std::nullopt;
  NvJobFailure failure{static_cast<uint8_t>(*state), std::nullopt, std::nullopt};
  for (size_t i = 1; i < pieces.size(); ++i) {
    const auto value = ParseNumber(pieces[i], UINT32_MAX);
    if (!value) return std::nullopt;
    (i == 1 ? failure.value1 : failure.value2) = static_cast<uint32_t>(*value);
  }
  return failure;
}

bool AddBlockFault(FaultPlan& plan, const std::string& kind, const std::string& value) {
  if (kind == "no-address" || kind == "wrong-address") {
    const auto target = ParseBlockTarget(value, 0);
    if (!target) return false;
    (kind == "no-address" ? plan.no_address_block : plan.wrong_address_block) = target->block;
    return true;
  }
  const auto target = ParseBlockTarget(value, 1);
  // Zero is refused for all three numbered kinds: zero times, status 0 (success) or zero short
  // writes would set no fault.
  if (!target || target->extra[0] == 0) return false;
  const uint64_t number = target->extra[0];
  if (kind == "checksum-wrong") {
    // checksum-wrong counts at most two times.
    if (number > 2) return false;
    plan.checksum_partition = target->block.partition;
    plan.checksum_block = target->block.block;
    plan.checksum_wrong_times = static_cast<uint32_t>(number);
  } else if (kind == "checksum-status") {
    if (number > UINT8_MAX) return false;
    plan.checksum_status_block = target->block;
    plan.checksum_status = static_cast<uint8_t>(number);
  } else if (kind == "short-write") {
    if (number > UINT32_MAX) return false;
    plan.short_write_block = target->block;
    plan.short_write_times = static_cast<uint32_t>(number);
  } else {
    return false;
  }
  return true;
}

}  // namespace

bool AddFault(FaultPlan& plan, const std::string& text) {
  const size_t equals = text.find('=');
  // Rejects a text with no '=' and one with nothing after it. An empty kind ("=x") falls through
  // to the final else.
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
  } else if (kind == "split-replies") {
    updated.split_replies_from = value;
  } else if (kind == "nak-dmss-write") {
    const auto n = ParseNumber(value, UINT32_MAX);
    if (!n || *n == 0) return false;
    updated.nak_dmss_write = static_cast<uint32_t>(*n);
  } else if (kind == "checksum-wrong" || kind == "checksum-status" || kind == "no-address" ||
             kind == "wrong-address" || kind == "short-write") {
    if (!AddBlockFault(updated, kind, value)) return false;
  } else if (kind == "refuse-nv-write") {
    const auto id = ParseNumber(value, UINT16_MAX);
    if (!id) return false;
    updated.refuse_nv_write = static_cast<uint16_t>(*id);
  } else if (kind == "nv-backup-fails") {
    updated.nv_backup_failure = ParseNvJobFailure(value);
    if (!updated.nv_backup_failure) return false;
  } else if (kind == "disconnect") {
    // The last colon decides. "open:SBL1:4096" gives phase "open:SBL1" after 4096 bytes; in
    // "open:SBL1" the tail does not parse, so the whole text is the phase and the device drops at
    // once.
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
