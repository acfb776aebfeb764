// RAREderuZedivavoZozoriz: the channel service. One command-set object (CPacket) per channel, each
// on a serial port of its own; the channel index of a request selects them. The tool uses
// channel 0; the others exist so that one service could drive several devices.
#pragma once

#include <array>
#include <functional>
#include <memory>

#include "link/packet.h"
#include "platform/clock.h"
#include "platform/serial_port.h"

namespace tandor {

using SerialPortFactory = std::function<std::unique_ptr<SerialPort>()>;

class RAREderuZedivavoZozoriz {
 public:
  static constexpr int kChannelCount = 8;

  // Builds one closed port per channel with `make_port`.
  RAREderuZedivavoZozoriz(Clock& clock, const SerialPortFactory& make_port);

  static bool ValidChannel(int channel) { return channel >= 0 && channel < kChannelCount; }
  // The packet of `channel`, which must be valid.
  CPacket& packet(int channel);

 private:
  std::array<std::unique_ptr<CPacket>, kChannelCount> packets_;
};

}  // namespace tandor
