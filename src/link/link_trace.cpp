#include "link/link_trace.h"

#include <atomic>

#include "link/hdlc.h"

namespace tandor {

namespace {

std::atomic<LinkTrace*> g_trace{nullptr};

struct CodeName {
  uint8_t code;
  std::string_view name;
};

// The DIAG commands the tool sends, and the error replies a device gives instead.
constexpr CodeName kDiagNames[] = {
    {0x01, "ESN"},           {0x0C, "status"},
    {0x13, "bad command"},   {0x14, "bad parameters"},
    {0x15, "bad length"},    {0x18, "bad mode"},
    {0x26, "NV read"},       {0x27, "NV write"},
    {0x29, "mode control"},  {0x39, "version"},
    {0x3A, "to downloader"}, {0x41, "SPC"},
    {0x42, "bad SPC"},       {0x47, "bad security password"},
    {0x4B, "subsystem"},     {0x59, "file operation"},
};

constexpr CodeName kDmssNames[] = {
    {0x02, "ACK"},
    {0x03, "NAK"},
    {0x05, "go"},
    {0x06, "no-op"},
    {0x07, "parameter request"},
    {0x08, "parameters"},
    {0x0D, "version"},
    {0x0F, "write block"},
    {0x13, "reply 13"},
    {0x90, "go extended"},
};

constexpr CodeName kStreamingNames[] = {
    {0x01, "hello"},
    {0x02, "hello reply"},
    {0x07, "stream write"},
    {0x08, "block written"},
    {0x09, "no-op"},
    {0x0A, "no-op reply"},
    {0x0B, "reset"},
    {0x0C, "reset reply"},
    {0x0D, "error"},
    {0x15, "close"},
    {0x16, "close reply"},
    {0x17, "security mode"},
    {0x18, "security mode reply"},
    {0x19, "partition table"},
    {0x1A, "partition table reply"},
    {0x1B, "open multi-image"},
    {0x1C, "open multi-image reply"},
    {0x1D, "high-speed transfer"},
    {0x1E, "high-speed status"},
    {0x28, "checksum transfer"},
    {0x29, "checksum status"},
};

template <size_t N>
std::string_view Lookup(const CodeName (&table)[N], uint8_t code) {
  for (const CodeName& entry : table) {
    if (entry.code == code) return entry.name;
  }
  return {};
}

}  // namespace

void SetLinkTrace(LinkTrace* trace) {
  g_trace.store(trace);
}

LinkTrace* CurrentLinkTrace() {
  return g_trace.load();
}

std::string_view LinkCommandName(LinkProtocol protocol, uint8_t code) {
  switch (protocol) {
    case LinkProtocol::kDiag:
    case LinkProtocol::kRawDiag:
      return Lookup(kDiagNames, code);
    case LinkProtocol::kDmss:
      return Lookup(kDmssNames, code);
    case LinkProtocol::kStreaming:
      return Lookup(kStreamingNames, code);
  }
  return {};
}

int FrameCommandCode(std::span<const uint8_t> bytes) {
  size_t at = 0;
  // DIAG frames carry no leading flag, but a reply may still start with one.
  while (at < bytes.size() && bytes[at] == kHdlcFlag)
    ++at;
  if (at >= bytes.size()) return -1;
  if (bytes[at] == kHdlcEscape) {
    return at + 1 < bytes.size() ? bytes[at + 1] ^ kHdlcEscapeXor : -1;
  }
  return bytes[at];
}

}  // namespace tandor
