/*
 * Creates, for each channel, a CPacket over its own port from make_port, all sharing one clock and
 * the standard command set. packet() throws std::out_of_range for an index outside 0..7.
 */
#include "service/channel_service.h"

#include <stdexcept>

#include "device/command_set.h"

namespace tandor {

RAREderuZedivavoZozoriz::RAREderuZedivavoZozoriz(Clock& clock, const SerialPortFactory& make_port) {
  for (auto& packet : packets_) {
    packet = std::make_unique<CPacket>(make_port(), clock, StandardCommandSet());
  }
}

CPacket& RAREderuZedivavoZozoriz::packet(int channel) {
  if (!ValidChannel(channel)) throw std::out_of_range("channel index outside 0..7");
  return *packets_[static_cast<size_t>(channel)];
}

}  // namespace tandor
