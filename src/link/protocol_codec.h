// The link layer frames, sends and checks packets; what goes inside a packet belongs to the
// protocol spoken. Each protocol (DIAG, DMSS boot download, streaming download) supplies a codec
// that turns CPacket's CommandRecord into a request body and a checked reply into its
// ResponseRecord. The device layer provides the codecs (device/command_set.h).
#pragma once

#include <cstdint>
#include <string>

namespace tandor {

class CPacket;

class ProtocolCodec {
 public:
  virtual ~ProtocolCodec() = default;

  // Appends the request body for the packet's CommandRecord (CPacket::AppendRequest).
  // `trailing_byte` is BuildFrame's argument (used by the streaming 0x1D/0x28 bodies).
  // false: the record cannot be encoded; LastError says why.
  virtual bool BuildRequest(CPacket& packet, uint8_t trailing_byte) const = 0;

  // Decodes the reply in ResponseBuffer (unframed, CRC checked, FrameLength bytes with the CRC)
  // into ResponseRecord. The result is the result of the try.
  virtual bool ParseResponse(CPacket& packet) const = 0;

  // The text of a streaming error code (0x0D replies read without a decoder).
  virtual std::string ErrorText(uint32_t code) const;
};

// The text of an error code no codec knows.
std::string UnknownErrorText(uint32_t code);

// The codecs a CPacket dispatches to, by packet mode. A missing codec fails its mode's requests.
struct CommandSet {
  const ProtocolCodec* diag = nullptr;
  const ProtocolCodec* dmss = nullptr;
  const ProtocolCodec* streaming = nullptr;
};

}  // namespace tandor
