// The device side of Sahara: the boot downloader announces itself with a hello whenever the host
// opens its port, asks for the programmer image piece by piece, ends the transfer and, after the
// host's done, starts the programmer on the same port.
#pragma once

#include <cstdint>
#include <span>

#include "device_io.h"
#include "device_state.h"

namespace tandor::sim {

class SaharaHandler {
 public:
  SaharaHandler(DeviceState& state, DeviceIo& io) : state_(state), io_(io) {}

  // The host opened the port: a fresh hello (the transfer starts over).
  void HostOpened();
  void Receive(std::span<const uint8_t> bytes);

  // Bytes of the programmer image served so far.
  uint64_t received() const { return received_; }

 private:
  enum class Stage { kAwaitHelloResponse, kReceivingImage, kAwaitDone, kDone };
  void HandlePacket(std::span<const uint8_t> packet);
  void RequestNext();
  uint32_t ImageId() const;

  DeviceState& state_;
  DeviceIo& io_;
  Stage stage_ = Stage::kAwaitHelloResponse;
  Bytes pending_;
  uint64_t received_ = 0;
  uint32_t requested_ = 0;
};

}  // namespace tandor::sim
