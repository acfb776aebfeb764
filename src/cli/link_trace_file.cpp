/*
 * Writes the link trace as text, one line per write or read, stamped with the time since the run
 * began. Line builds the text and Bytes appends it to the file under the mutex.
 */
#include "cli/link_trace_file.h"

#include "config/path_text.h"
#include "platform/text_format.h"

namespace tandor::cli {

// Append mode keeps earlier traces in the file; a file that cannot be opened shows only through
// is_open.
LinkTraceFile::LinkTraceFile(const std::string& path, Clock& clock, uint32_t started_ms)
    : out_(PathFromText(path), std::ios::app), clock_(clock), started_ms_(started_ms) {}

void LinkTraceFile::Bytes(LinkDirection direction, LinkProtocol protocol,
                          std::span<const uint8_t> bytes) {
  // The line is built before the lock is taken, so only the write and the flush are serialized.
  const std::string line =
      Line(ElapsedMs(started_ms_, clock_.TickCount()), direction, protocol, bytes);
  std::lock_guard lock(mutex_);
  out_ << line << '\n';
  // Flushed at once: the trace is read after runs that end badly.
  out_.flush();
}

std::string LinkTraceFile::Line(uint32_t elapsed_ms, LinkDirection direction, LinkProtocol protocol,
                                std::span<const uint8_t> bytes) {
  // A block longer than kLongestFrame is named raw block and only its first kRawShownBytes are
  // printed: a 5000-byte block shows 32 bytes and "... (4968 more bytes)".
  const bool raw = bytes.size() > kLongestFrame;
  std::string name = "raw block";
  if (!raw) {
    // A negative code means no command code was read from the bytes; both it and a code without a
    // name show as "?".
    const int code = FrameCommandCode(bytes);
    const std::string_view known =
        code < 0 ? std::string_view() : LinkCommandName(protocol, static_cast<uint8_t>(code));
    name = known.empty() ? "?" : std::string(known);
  }
  std::string hex;
  const size_t shown = raw ? kRawShownBytes : bytes.size();
  for (size_t i = 0; i < shown; ++i)
    hex += Format(i == 0 ? "%02x" : " %02x", bytes[i]);
  if (raw) hex += Format(" ... (%zu more bytes)", bytes.size() - shown);
  // The milliseconds split into seconds and a three-digit fraction: 12345 gives 12.345.
  return Format("%u.%03u %s %4zu %-22s %s", elapsed_ms / 1000, elapsed_ms % 1000,
                direction == LinkDirection::kToDevice ? ">" : "<", bytes.size(), name.c_str(),
                hex.c_str());
}

}  // namespace tandor::cli
