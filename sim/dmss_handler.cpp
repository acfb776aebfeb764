#include "dmss_handler.h"

#include "platform/text_format.h"

namespace tandor::sim {
namespace {

constexpr uint8_t kAck = 0x02;
constexpr uint8_t kNak = 0x03;
constexpr uint8_t kGo = 0x05;
constexpr uint8_t kNop = 0x06;
constexpr uint8_t kParameterRequest = 0x07;
constexpr uint8_t kParameters = 0x08;
constexpr uint8_t kWrite = 0x0F;
constexpr uint8_t kGoExtended = 0x90;

constexpr uint16_t kNakInvalidAddress = 2;
constexpr uint16_t kNakInvalidLength = 3;
constexpr uint16_t kNakTooShort = 4;
constexpr uint16_t kNakTooLong = 5;
constexpr uint16_t kNakUnknownCommand = 6;
constexpr uint16_t kNakFailed = 7;

constexpr uint32_t kMaxWriteBytes = 1024;
constexpr uint8_t kProtocolVersion = 8;
constexpr uint8_t kMinimumVersion = 2;
constexpr uint8_t kModel = 0xD0;
constexpr uint8_t kFlashSizeCode = 0;  // no NOR flash behind the boot downloader
constexpr uint8_t kDeviceType = 0;

}  // namespace

void DmssHandler::Reset() {
  ram_.clear();
  ram_bytes_ = 0;
}

void DmssHandler::Handle(std::span<const uint8_t> request) {
  if (request.empty()) return;
  switch (request[0]) {
    case kNop:
      io_.Reply(Bytes{kAck});
      return;
    case kParameterRequest: {
      Bytes reply{kParameters, kProtocolVersion, kMinimumVersion};
      PutBe(reply, kMaxWriteBytes, 4);
      reply.insert(reply.end(), {kModel, kFlashSizeCode, kDeviceType});
      io_.Reply(reply);
      return;
    }
    case kWrite:
      return Write(request);
    case kGo:
    case kGoExtended:
      return Go(request);
    default:
      return Nak(kNakUnknownCommand);
  }
}

void DmssHandler::Nak(uint16_t reason) {
  Bytes reply{kNak};
  PutBe(reply, reason, 2);
  io_.Reply(reply);
}

// Body: code, address (32-bit), length (16-bit), data; big-endian.
void DmssHandler::Write(std::span<const uint8_t> request) {
  const auto address = ReadBe(request, 1, 4);
  const auto length = ReadBe(request, 5, 2);
  if (!address || !length) return Nak(kNakTooShort);
  if (*length > kMaxWriteBytes) return Nak(kNakTooLong);
  if (request.size() - 7 != *length) return Nak(kNakInvalidLength);
  io_.EnterPhase("programmer-load");
  if (++writes_seen_ == faults_.nak_dmss_write) return Nak(kNakFailed);
  // Blocks land back to back from the programmer's base; remember them as merged ranges.
  auto next = ram_.upper_bound(*address);
  if (next != ram_.begin()) {
    auto previous = std::prev(next);
    if (previous->first + previous->second == *address) {
      previous->second += *length;
    } else if (previous->first + previous->second < *address) {
      ram_[*address] = *length;
    }
  } else {
    ram_[*address] = *length;
  }
  ram_bytes_ += *length;
  io_.Reply(Bytes{kAck});
}

// Body: code, segment (16-bit), offset (16-bit). The programmer must have been written at that
// address; then the device acknowledges and starts it: on a high-speed link it leaves the bus and
// comes back as the programmer's port, otherwise the programmer answers on the port already open.
void DmssHandler::Go(std::span<const uint8_t> request) {
  const auto segment = ReadBe(request, 1, 2);
  const auto offset = ReadBe(request, 3, 2);
  if (!segment || !offset) return Nak(kNakTooShort);
  const uint32_t entry = *segment << 16 | *offset;
  const auto range = ram_.find(entry);
  if (range == ram_.end()) return Nak(ram_.empty() ? kNakFailed : kNakInvalidAddress);
  io_.Reply(Bytes{kAck});
  io_.Event(Format("programmer started at 0x%08X (%u bytes)", entry, range->second));
  io_.EnterPhase("go");
  if (state_.programmer_reenumerates) {
    io_.Reboot(DeviceMode::kProgrammer, state_.timing.go_leave_ms, state_.timing.go_return_ms);
  } else {
    io_.SwitchInPlace(DeviceMode::kProgrammer, state_.timing.programmer_start_ms);
  }
}

}  // namespace tandor::sim
