#include "sahara_handler.h"

#include <algorithm>

namespace tandor::sim {
namespace {

// Packets: 32-bit little-endian words, the first two are command and length.
constexpr uint32_t kHello = 0x01;
constexpr uint32_t kHelloResponse = 0x02;
constexpr uint32_t kReadData = 0x03;
constexpr uint32_t kEndImageTransfer = 0x04;
constexpr uint32_t kDone = 0x05;
constexpr uint32_t kDoneResponse = 0x06;

constexpr uint32_t kHelloLength = 0x30;
constexpr uint32_t kVersion = 2;
constexpr uint32_t kCompatibleVersion = 1;
constexpr uint32_t kMaxCommandLength = 0x400;
constexpr uint32_t kPieceBytes = 0x1000;  // bytes asked for in one READ_DATA
// The image ids the loader asks for: 13 when it announced mode 0, 7 otherwise.
constexpr uint32_t kImageIdModeZero = 13;
constexpr uint32_t kImageIdOther = 7;

Bytes Words(std::initializer_list<uint32_t> words) {
  Bytes bytes;
  for (uint32_t word : words)
    PutLe(bytes, word, 4);
  return bytes;
}

}  // namespace

uint32_t SaharaHandler::ImageId() const {
  return state_.sahara_mode == 0 ? kImageIdModeZero : kImageIdOther;
}

void SaharaHandler::HostOpened() {
  stage_ = Stage::kAwaitHelloResponse;
  pending_.clear();
  received_ = 0;
  requested_ = 0;
  io_.SendRaw(Words({kHello, kHelloLength, kVersion, kCompatibleVersion, kMaxCommandLength,
                     state_.sahara_mode, 0, 0, 0, 0, 0, 0}));
}

void SaharaHandler::Receive(std::span<const uint8_t> bytes) {
  if (stage_ == Stage::kReceivingImage) {
    // Image data: exactly the bytes asked for.
    const size_t taken = std::min<size_t>(bytes.size(), requested_);
    received_ += taken;
    requested_ -= static_cast<uint32_t>(taken);
    bytes = bytes.subspan(taken);
    if (requested_ == 0) RequestNext();
  }
  pending_.insert(pending_.end(), bytes.begin(), bytes.end());
  // Control packets: complete when the length word says so.
  while (pending_.size() >= 8) {
    const uint32_t length = *ReadLe(pending_, 4, 4);
    if (length < 8 || length > kMaxCommandLength) {  // not a packet: resynchronise
      pending_.clear();
      return;
    }
    if (pending_.size() < length) return;
    const Bytes packet(pending_.begin(), pending_.begin() + length);
    pending_.erase(pending_.begin(), pending_.begin() + length);
    HandlePacket(packet);
  }
}

void SaharaHandler::HandlePacket(std::span<const uint8_t> packet) {
  const uint32_t command = *ReadLe(packet, 0, 4);
  if (command == kHelloResponse && stage_ == Stage::kAwaitHelloResponse) {
    io_.EnterPhase("programmer-load");
    stage_ = Stage::kReceivingImage;
    RequestNext();
  } else if (command == kDone && stage_ == Stage::kAwaitDone) {
    stage_ = Stage::kDone;
    io_.SendRaw(Words({kDoneResponse, 12, 0}));
    io_.EnterPhase("go");
    // The programmer takes over the link the loader used: the host keeps its handle.
    io_.SwitchInPlace(DeviceMode::kProgrammer, state_.timing.programmer_start_ms);
  }
}

void SaharaHandler::RequestNext() {
  if (received_ >= state_.sahara_image_size) {
    stage_ = Stage::kAwaitDone;
    io_.SendRaw(Words({kEndImageTransfer, 16, ImageId(), 0}));
    return;
  }
  requested_ =
      static_cast<uint32_t>(std::min<uint64_t>(kPieceBytes, state_.sahara_image_size - received_));
  io_.SendRaw(Words({kReadData, 20, ImageId(), static_cast<uint32_t>(received_), requested_}));
}

}  // namespace tandor::sim
