#include "device/vendor_commands.h"

#include <algorithm>
#include <vector>

#include "device/raw_exchange.h"
#include "device/reply_body.h"
#include "platform/byte_order.h"

namespace tandor {
namespace {

constexpr std::string_view kValueFailed = "Cannot get value from the mobile, Since %s";
constexpr std::string_view kAutoRunFailed = "AutoRun Action fail, Since %s";

constexpr size_t kStatusByte = 4;
constexpr size_t kJobStateByte = 5;

// Sends `body`; 1 when the reply echoes its first four bytes and its status byte is 0. A failed
// exchange gets `failure` (none when empty).
int EchoedCommand(CPacket& packet, std::span<const uint8_t> body, int tries, uint32_t timeout_ms,
                  std::string_view failure = kValueFailed) {
  if (RawExchange(packet, body, tries, timeout_ms) != 1) {
    return failure.empty() ? 0 : FailWith(packet, failure);
  }
  const auto reply = ReplyBody(packet);
  return Echoes(reply, body.first(4)) && ZeroAt(reply, kStatusByte) ? 1 : 0;
}

int EchoedCommand(CPacket& packet, std::initializer_list<uint8_t> body, int tries,
                  uint32_t timeout_ms, std::string_view failure = kValueFailed) {
  return EchoedCommand(packet, std::span<const uint8_t>(body.begin(), body.size()), tries,
                       timeout_ms, failure);
}

// Polls a device-side job while it answers busy. Returns false when a poll failed; `reply` is the
// last reply otherwise.
bool PollJob(CPacket& packet, std::initializer_list<uint8_t> request,
             std::span<const uint8_t>& reply) {
  const uint32_t start = packet.clock().TickCount();
  for (;;) {
    if (RawExchange(packet, request, 2, 5000) != 1) {
      FailWith(packet, kValueFailed);
      return false;
    }
    reply = ReplyBody(packet);
    if (!Echoes(reply, request) || reply.size() <= kJobStateByte) return false;
    if (!(ZeroAt(reply, kStatusByte) && reply[kJobStateByte] == kJobBusy)) return true;
    if (ElapsedMs(start, packet.clock().TickCount()) > kJobBusyLimitMs) {
      packet.SetLastError("The phone stayed busy");
      return false;
    }
  }
}

}  // namespace

int AutoRun(CPacket& packet) {
  if (RawExchange(packet, {0x4B, 0xA1, 0x00, 0x00, 0x01}, 2, 5100) != 1) {
    return FailWith(packet, kAutoRunFailed);
  }
  const auto reply = ReplyBody(packet);
  if (!Echoes(reply, {0x4B, 0xA1, 0x00, 0x00}) || reply.size() <= kStatusByte) {
    packet.SetLastError("AutoRun Action fail, Since return cmd code is not 4B 3D 00 00!");
    return 0;
  }
  switch (reply[kStatusByte]) {
    case 0:
      return 1;
    case 1:
      packet.SetLastError("AutoRun Action fail, Since return status = 0x01!");
      return 0;
    default:
      packet.SetLastError("AutoRun Action fail, Since return wrong status value!");
      return 0;
  }
}

int SetSpecialDlMode(CPacket& packet) {
  const int result = EchoedCommand(packet, {0x4B, 0xAA, 0x00, 0x00, 0x00}, 1, 1000,
                                   "Cannot Set Special DL mode , Since %s");
  packet.SetMode(PacketMode::kDiag);
  return result;
}

int EnableDownloadMode(CPacket& packet) {
  return EchoedCommand(packet, {0x4B, 0xAA, 0x00, 0x00, 0x02}, 1, 10000, {});
}

int SetValueF0(CPacket& packet, bool more_follows, uint16_t value,
               std::span<const uint8_t, kValueF0RecordSize> record) {
  std::vector<uint8_t> body = {0x4B,
                               0xF0,
                               0x00,
                               0x00,
                               static_cast<uint8_t>(more_follows ? 1 : 0),
                               static_cast<uint8_t>(value),
                               static_cast<uint8_t>(value >> 8)};
  body.insert(body.end(), record.begin(), record.end());
  return EchoedCommand(packet, body, 2, 5000);
}

int PollValueF0(CPacket& packet, uint8_t& state, uint32_t& value1, uint32_t& value2) {
  std::span<const uint8_t> reply;
  if (!PollJob(packet, {0x4B, 0xF0, 0x01, 0x00}, reply)) return 0;
  state = reply[kJobStateByte];
  if (state == kJobDone) return 1;
  if (state < 1 || state > 3) return 0;
  const size_t needed = state == 3 ? 14 : 10;
  if (reply.size() < needed) {
    packet.SetLastError(kTextReplyFailed);
    return 0;
  }
  value1 = LoadLe32(reply, 6);
  if (state == 3) value2 = LoadLe32(reply, 10);
  return 0;
}

int QueryValueF0(CPacket& packet) {
  return EchoedCommand(packet, {0x4B, 0xF0, 0x02, 0x00}, 2, 5000);
}

int CommandF0(CPacket& packet, uint8_t sub_command) {
  if (RawExchange(packet, {0x4B, 0xF0, sub_command, 0x00}, 2, 5000) != 1) {
    return FailWith(packet, kValueFailed);
  }
  const auto reply = ReplyBody(packet);
  return Echoes(reply, {0x4B, 0xF0, sub_command}) && ZeroAt(reply, 3) && ZeroAt(reply, 4) ? 1 : 0;
}

int PollValueF0Step7(CPacket& packet) {
  std::span<const uint8_t> reply;
  if (!PollJob(packet, {0x4B, 0xF0, 0x07, 0x00}, reply)) return 0;
  return reply[kJobStateByte] == kJobDone ? 1 : 0;
}

int GetValueCD69(CPacket& packet, std::span<uint8_t> data, uint16_t& length,
                 std::span<uint8_t, 2> two_bytes) {
  constexpr size_t kDataOffset = 9;
  if (EchoedCommand(packet, {0x4B, 0xCD, 0x69, 0x00, 0x00}, 3, 1000) != 1) return 0;
  const auto reply = ReplyBody(packet);
  if (reply.size() < kDataOffset) return 0;
  const uint16_t count = LoadLe16(reply, 7);
  if (count > kMaxCd69Chunk || count > reply.size() - kDataOffset || count > data.size()) {
    packet.SetLastError(kTextReplyFailed);
    return 0;
  }
  two_bytes[0] = reply[5];
  two_bytes[1] = reply[6];
  length = count;
  std::copy_n(reply.begin() + kDataOffset, count, data.begin());
  return 1;
}

int SetValueCD68(CPacket& packet, std::span<const uint8_t> data,
                 std::span<const uint8_t, 2> two_bytes) {
  const auto length = static_cast<uint16_t>(data.size());
  std::vector<uint8_t> body = {0x4B,
                               0xCD,
                               0x68,
                               0x00,
                               two_bytes[0],
                               two_bytes[1],
                               static_cast<uint8_t>(length),
                               static_cast<uint8_t>(length >> 8)};
  body.insert(body.end(), data.begin(), data.end());
  return EchoedCommand(packet, body, 1, 1000);
}

int CommandCD03(CPacket& packet) {
  return EchoedCommand(packet, {0x4B, 0xCD, 0x03, 0x00}, 90, 2000);
}

int CommandD0Step3(CPacket& packet) {
  return EchoedCommand(packet, {0x4B, 0xD0, 0x00, 0x03}, 2, 5000);
}

int CommandD0Step2(CPacket& packet) {
  return EchoedCommand(packet, {0x4B, 0xD0, 0x00, 0x02}, 2, 5000);
}

int ReadSubsysC9Data(CPacket& packet, uint16_t expected_length, std::span<uint8_t> data) {
  constexpr size_t kDataOffset = 8;
  const uint8_t request[] = {0x4B, 0xC9, 0x0F, 0x00};
  if (RawExchange(packet, request, 3, 5000) != 1) return FailWith(packet, kValueFailed);
  const auto reply = ReplyBody(packet);
  if (!Echoes(reply, request) || reply.size() < kDataOffset || LoadLe16(reply, 4) != 0 ||
      LoadLe16(reply, 6) != expected_length) {
    return 0;
  }
  if (expected_length > reply.size() - kDataOffset || expected_length > data.size()) {
    packet.SetLastError(kTextReplyFailed);
    return 0;
  }
  std::copy_n(reply.begin() + kDataOffset, expected_length, data.begin());
  return 1;
}

}  // namespace tandor
