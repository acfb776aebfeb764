// The frame parsers of the device link: replies fed to CPacket::ParseFrame and to its reader's
// UnframeRaw straight through LoadResponse, and through the scripted port as the answer to an
// exchange.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "link/packet.h"
#include "platform/clock.h"
#include "platform/testing/scripted_serial_port.h"

namespace {

// Sends a one-byte body and accepts every checked reply, reading all of it as a decoder would.
class PassThroughCodec final : public tandor::ProtocolCodec {
 public:
  bool BuildRequest(tandor::CPacket& packet, uint8_t) const override {
    return packet.AppendRequest(packet.CommandRecord().first(1));
  }
  bool ParseResponse(tandor::CPacket& packet) const override {
    unsigned sum = 0;
    for (const uint8_t byte : packet.Response())
      sum += byte;
    return sum % 2 == 0;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t control = data[0];
  const std::span<const uint8_t> reply(data + 1, size - 1);

  tandor::VirtualClock clock;
  PassThroughCodec codec;
  auto port = std::make_unique<tandor::ScriptedSerialPort>(clock);
  tandor::ScriptedSerialPort& script = *port;
  tandor::CPacket packet(std::move(port), clock, tandor::CommandSet{&codec, &codec, &codec});
  packet.OpenPort(3);
  packet.SetMode(static_cast<tandor::PacketMode>(control & 3));

  switch ((control >> 2) & 3) {
    case 0:
      if (packet.Reader().LoadResponse(reply)) (void)packet.ParseFrame();
      break;
    case 1:
      if (packet.Reader().LoadResponse(reply)) (void)packet.Reader().UnframeRaw();
      break;
    case 2:
      script.Expect({}, tandor::Bytes(reply.begin(), reply.end()));
      (void)packet.Transact(1, 100);
      break;
    default:
      script.Expect({}, tandor::Bytes(reply.begin(), reply.end()));
      (void)packet.TransactTimed(100);
      break;
  }
  return 0;
}
