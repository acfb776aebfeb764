// The link trace: every write to the device's port and every read from it, handed to one
// process-wide receiver while one is set (`tandor-update --trace-link FILE`), so that a failed run
// on a real device can be read afterwards. The link layer only hands the bytes over, with the
// protocol it was speaking; where they are written (a file) is the front end's business.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace tandor {

enum class LinkDirection { kToDevice, kFromDevice };

// The protocol a port was speaking, with the values of the packet's mode (PacketMode).
enum class LinkProtocol : int32_t { kDiag = 0, kDmss = 1, kStreaming = 2, kRawDiag = 3 };

class LinkTrace {
 public:
  virtual ~LinkTrace() = default;
  // One write (its bytes as handed to the port, or the part of them the port took) or one read
  // (the bytes it returned, never empty). Called on the thread that moved the bytes, with no lock
  // of the link held; the receiver serialises its own output.
  virtual void Bytes(LinkDirection direction, LinkProtocol protocol,
                     std::span<const uint8_t> bytes) = 0;
};

// Sets the receiver of every port's bytes from now on; null: no trace (the default). The receiver
// must stay alive until it is replaced; set it before the ports are used.
void SetLinkTrace(LinkTrace* trace);
LinkTrace* CurrentLinkTrace();

// The name of the command or reply whose code is `code` in `protocol` ("NV read", "stream
// write"); empty when the code has no name there. Raw DIAG bodies are named as DIAG.
std::string_view LinkCommandName(LinkProtocol protocol, uint8_t code);

// The command code a frame carries: its first byte after any leading flags, unescaped; -1 when
// the bytes hold none.
int FrameCommandCode(std::span<const uint8_t> bytes);

}  // namespace tandor
