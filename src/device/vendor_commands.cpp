/*
 * Builds vendor DIAG subsystem requests byte by byte, sends them in raw mode through RawExchange
 * and checks each reply by hand. Most requests go through EchoedCommand, which wants the first
 * four request bytes echoed and a zero status at byte 4. Device-side jobs are started by one
 * request and then polled through PollJob until their state is no longer busy, within a ten-minute
 * limit. Chunk reads and the 0xC9 read check a little-endian length field against both the reply
 * size and the caller's buffer before copying.
 */
#include "device/vendor_commands.h"

#include <algorithm>
#include <vector>

#include "device/diag_codec.h"
#include "device/raw_exchange.h"
#include "device/reply_body.h"
#include "platform/byte_order.h"
#include "platform/text_format.h"

namespace tandor {
namespace {

using diag::kSubsystem;

// The vendor subsystems of the device firmware.
constexpr uint8_t kAutoRunSubsys = 0xA1;
constexpr uint8_t kDownloadModeSubsys = 0xAA;
constexpr uint8_t kValueF0Subsys = 0xF0;
constexpr uint8_t kValueCdSubsys = 0xCD;
constexpr uint8_t kStepD0Subsys = 0xD0;
constexpr uint8_t kDataC9Subsys = 0xC9;

// Sub-commands of the 0xF0 subsystem: a record set, a job polled, a query, a step job polled.
constexpr uint8_t kF0Set = 0x00;
constexpr uint8_t kF0Poll = 0x01;
constexpr uint8_t kF0Query = 0x02;
constexpr uint8_t kF0Step7 = 0x07;
// Sub-commands of the 0xCD subsystem: a chunk read, a chunk written, a job started.
constexpr uint8_t kCdGetChunk = 0x69;
constexpr uint8_t kCdSetChunk = 0x68;
constexpr uint8_t kCdJob = 0x03;
// The download mode request's argument: the special mode, or download mode itself.
constexpr uint8_t kSpecialDlMode = 0x00;
constexpr uint8_t kDownloadMode = 0x02;
constexpr uint8_t kAutoRunStart = 0x01;

// Attempts (sends in all) and reply timeouts of each command (the job polls use them per poll).
constexpr int kAutoRunAttempts = 2;
constexpr uint32_t kAutoRunTimeoutMs = 5100;
constexpr int kSpecialDlAttempts = 1;
constexpr uint32_t kSpecialDlTimeoutMs = 1000;
constexpr int kDownloadModeAttempts = 1;
constexpr uint32_t kDownloadModeTimeoutMs = 10000;
constexpr int kF0Attempts = 2;
constexpr uint32_t kF0TimeoutMs = 5000;
constexpr int kGetChunkAttempts = 3;
constexpr uint32_t kGetChunkTimeoutMs = 1000;
constexpr int kSetChunkAttempts = 1;
constexpr uint32_t kSetChunkTimeoutMs = 1000;
// Up to 90 sends awaited 2 s each, so the 0xCD job start may wait about three minutes in all.
constexpr int kCdJobAttempts = 90;
constexpr uint32_t kCdJobTimeoutMs = 2000;
constexpr int kD0Attempts = 2;
constexpr uint32_t kD0TimeoutMs = 5000;
constexpr int kC9Attempts = 3;
constexpr uint32_t kC9TimeoutMs = 5000;

constexpr std::string_view kValueFailed = "Cannot get value from the mobile, Since %s";
constexpr std::string_view kAutoRunFailed = "AutoRun Action fail, Since %s";

// The bytes echoed by a reply: the subsystem byte, the subsystem id and the two command bytes
// after it.
constexpr size_t kHeaderSize = 4;
constexpr size_t kStatusByte = 4;
constexpr size_t kJobStateByte = 5;
// 0xCD 0x69 reply: the two bytes before the chunk, its 16-bit length, the chunk.
constexpr size_t kChunkTwoBytesOffset = 5;
constexpr size_t kChunkLengthOffset = 7;
constexpr size_t kChunkDataOffset = 9;
// 0xC9 reply: a 16-bit status, a 16-bit length, the data.
constexpr size_t kC9StatusOffset = 4;
constexpr size_t kC9LengthOffset = 6;
constexpr size_t kC9DataOffset = 8;
// Poll reply: the job's values after its state.
constexpr size_t kJobValue1Offset = 6;
constexpr size_t kJobValue2Offset = 10;

// Sends `body`; 1 when the reply echoes its first four bytes and its status byte is 0. A failed
// exchange gets `failure` (none when empty), and so does a refused reply.
int EchoedCommand(CPacket& packet, std::span<const uint8_t> body, int attempts, uint32_t timeout_ms,
                  std::string_view failure = kValueFailed) {
  // With an empty `failure`, a failed exchange returns 0 and keeps the exchange's own error text.
  if (RawExchange(packet, body, attempts, timeout_ms) != 1) {
    return failure.empty() ? 0 : FailWith(packet, failure);
  }
  const auto reply = ReplyBody(packet);
  // The checks run in order: echo, size, status. A reply of only four bytes therefore fails as too
  // short instead of being read past its end.
  if (!Echoes(reply, body.first(kHeaderSize))) return RefuseWith(packet, failure, kTextNotTheEcho);
  if (reply.size() <= kStatusByte) return RefuseWith(packet, failure, kTextReplyFailed);
  if (reply[kStatusByte] != 0)
    return RefuseWith(packet, failure, ReplyStatusText(reply[kStatusByte]));
  return 1;
}

// Lets callers pass a fixed request as a brace list. The list lives until the call returns, so the
// span over it stays valid.
int EchoedCommand(CPacket& packet, std::initializer_list<uint8_t> body, int attempts,
                  uint32_t timeout_ms, std::string_view failure = kValueFailed) {
  return EchoedCommand(packet, std::span<const uint8_t>(body.begin(), body.size()), attempts,
                       timeout_ms, failure);
}

// Polls a device-side job while it answers busy. Returns false when a poll failed; `reply` is the
// last reply otherwise.
bool PollJob(CPacket& packet, std::initializer_list<uint8_t> request,
             std::span<const uint8_t>& reply) {
  // The busy limit is measured from before the first poll, so the retries inside each poll count
  // toward it. Polls follow each other without a pause. Example: a job still busy after eleven
  // minutes fails with "The phone stayed busy" at the first poll past kJobBusyLimitMs.
  const uint32_t start = packet.clock().TickCount();
  for (;;) {
    if (RawExchange(packet, request, kF0Attempts, kF0TimeoutMs) != 1) {
      FailWith(packet, kValueFailed);
      return false;
    }
    reply = ReplyBody(packet);
    // A poll reply must echo the whole request and reach the job state byte at offset 5.
    if (!Echoes(reply, request) || reply.size() <= kJobStateByte) {
      RefuseWith(packet, kValueFailed, Echoes(reply, request) ? kTextReplyFailed : kTextNotTheEcho);
      return false;
    }
    // Only a zero status together with state kJobBusy keeps polling. A nonzero status ends the
    // loop with true and is left to the caller.
    if (!(ZeroAt(reply, kStatusByte) && reply[kJobStateByte] == kJobBusy)) return true;
    if (ElapsedMs(start, packet.clock().TickCount()) > kJobBusyLimitMs) {
      packet.SetLastError("The phone stayed busy");
      return false;
    }
  }
}

// A job that ended in another state than done.
int JobFailed(CPacket& packet, std::span<const uint8_t> reply) {
  // A nonzero status byte takes precedence over the state. Example: status 2 with state 1 reports
  // the status text, not the state.
  const std::string reason = reply[kStatusByte] != 0
                                 ? ReplyStatusText(reply[kStatusByte])
                                 : Format("the job ended in state %d", reply[kJobStateByte]);
  return RefuseWith(packet, kValueFailed, reason);
}

}  // namespace

// Unlike EchoedCommand, this sets fixed messages: status 1 and any other nonzero status give
// different texts.
int AutoRun(CPacket& packet) {
  const uint8_t request[] = {kSubsystem, kAutoRunSubsys, 0x00, 0x00, kAutoRunStart};
  if (RawExchange(packet, request, kAutoRunAttempts, kAutoRunTimeoutMs) != 1) {
    return FailWith(packet, kAutoRunFailed);
  }
  const auto reply = ReplyBody(packet);
  if (!Echoes(reply, std::span(request).first(kHeaderSize)) || reply.size() <= kStatusByte) {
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
  const int result = EchoedCommand(
      packet, {kSubsystem, kDownloadModeSubsys, 0x00, 0x00, kSpecialDlMode}, kSpecialDlAttempts,
      kSpecialDlTimeoutMs, "Cannot Set Special DL mode , Since %s");
  // The packet is switched to DIAG mode whether or not the request succeeded.
  packet.SetMode(PacketMode::kDiag);
  return result;
}

int EnableDownloadMode(CPacket& packet) {
  return EchoedCommand(packet, {kSubsystem, kDownloadModeSubsys, 0x00, 0x00, kDownloadMode},
                       kDownloadModeAttempts, kDownloadModeTimeoutMs, {});
}

int SetValueF0(CPacket& packet, bool more_follows, uint16_t value,
               std::span<const uint8_t, kValueF0RecordSize> record) {
  // Request layout: the 4-byte header, the more-follows flag, `value` low byte first, then the
  // 350-byte record, 357 bytes in all.
  std::vector<uint8_t> body = {kSubsystem,
                               kValueF0Subsys,
                               kF0Set,
                               0x00,
                               static_cast<uint8_t>(more_follows ? 1 : 0),
                               static_cast<uint8_t>(value),
                               static_cast<uint8_t>(value >> 8)};
  body.insert(body.end(), record.begin(), record.end());
  return EchoedCommand(packet, body, kF0Attempts, kF0TimeoutMs);
}

int PollValueF0(CPacket& packet, uint8_t& state, uint32_t& value1, uint32_t& value2) {
  std::span<const uint8_t> reply;
  // After a successful poll the reply is known to reach byte 5. State 0 returns 1, states 1 to 3
  // read their values before the failure is reported, and any other state fails with no values.
  // Example: state 3 needs 14 bytes, with value1 from bytes 6 to 9 and value2 from bytes 10 to 13.
  if (!PollJob(packet, {kSubsystem, kValueF0Subsys, kF0Poll, 0x00}, reply)) return 0;
  state = reply[kJobStateByte];
  if (state == kJobDone) return 1;
  if (state < 1 || state > 3) return JobFailed(packet, reply);
  const size_t needed = (state == 3 ? kJobValue2Offset : kJobValue1Offset) + 4;
  if (reply.size() < needed) return RefuseWith(packet, kValueFailed, kTextReplyFailed);
  value1 = LoadLe32(reply, kJobValue1Offset);
  if (state == 3) value2 = LoadLe32(reply, kJobValue2Offset);
  return JobFailed(packet, reply);
}

int QueryValueF0(CPacket& packet) {
  return EchoedCommand(packet, {kSubsystem, kValueF0Subsys, kF0Query, 0x00}, kF0Attempts,
                       kF0TimeoutMs);
}

int CommandF0(CPacket& packet, uint8_t sub_command) {
  const uint8_t request[] = {kSubsystem, kValueF0Subsys, sub_command, 0x00};
  if (RawExchange(packet, request, kF0Attempts, kF0TimeoutMs) != 1) {
    return FailWith(packet, kValueFailed);
  }
  // The echo covers the sub-command only; the byte after it is a status like the next.
  const auto reply = ReplyBody(packet);
  if (!Echoes(reply, std::span(request).first(3))) {
    return RefuseWith(packet, kValueFailed, kTextNotTheEcho);
  }
  if (reply.size() <= kStatusByte) return RefuseWith(packet, kValueFailed, kTextReplyFailed);
  // When both status bytes are nonzero, the code at byte 3 is the one reported.
  if (reply[3] != 0 || reply[kStatusByte] != 0) {
    return RefuseWith(packet, kValueFailed, ReplyStatusText(reply[3] != 0 ? reply[3] : reply[4]));
  }
  return 1;
}

int PollValueF0Step7(CPacket& packet) {
  std::span<const uint8_t> reply;
  if (!PollJob(packet, {kSubsystem, kValueF0Subsys, kF0Step7, 0x00}, reply)) return 0;
  // Step 7 jobs carry no values, so any end state other than kJobDone fails.
  return reply[kJobStateByte] == kJobDone ? 1 : JobFailed(packet, reply);
}

int GetValueCD69(CPacket& packet, std::span<uint8_t> data, uint16_t& length,
                 std::span<uint8_t, 2> two_bytes) {
  if (EchoedCommand(packet, {kSubsystem, kValueCdSubsys, kCdGetChunk, 0x00, 0x00},
                    kGetChunkAttempts, kGetChunkTimeoutMs) != 1) {
    return 0;
  }
  const auto reply = ReplyBody(packet);
  // The condition rejects a reply shorter than 9 bytes, a chunk over 120 bytes, a chunk longer
  // than the reply holds, or one larger than `data`. Example: a 40-byte reply with length 31
  // passes; with length 32 it fails.
  const uint16_t count = LoadLe16(reply, kChunkLengthOffset);
  if (reply.size() < kChunkDataOffset || count > kMaxCd69Chunk ||
      count > reply.size() - kChunkDataOffset || count > data.size()) {
    return RefuseWith(packet, kValueFailed, kTextReplyFailed);
  }
  two_bytes[0] = reply[kChunkTwoBytesOffset];
  two_bytes[1] = reply[kChunkTwoBytesOffset + 1];
  length = count;
  std::copy_n(reply.begin() + kChunkDataOffset, count, data.begin());
  return 1;
}

int SetValueCD68(CPacket& packet, std::span<const uint8_t> data,
                 std::span<const uint8_t, 2> two_bytes) {
  const auto length = static_cast<uint16_t>(data.size());
  // Request: the header, the two bytes as the caller gives them, the chunk length low byte first,
  // then the data.
  std::vector<uint8_t> body = {kSubsystem,
                               kValueCdSubsys,
                               kCdSetChunk,
                               0x00,
                               two_bytes[0],
                               two_bytes[1],
                               static_cast<uint8_t>(length),
                               static_cast<uint8_t>(length >> 8)};
  body.insert(body.end(), data.begin(), data.end());
  return EchoedCommand(packet, body, kSetChunkAttempts, kSetChunkTimeoutMs);
}

int CommandCD03(CPacket& packet) {
  return EchoedCommand(packet, {kSubsystem, kValueCdSubsys, kCdJob, 0x00}, kCdJobAttempts,
                       kCdJobTimeoutMs);
}

int CommandD0Step3(CPacket& packet) {
  // The step number is the fourth header byte, so the echo check covers it.
  return EchoedCommand(packet, {kSubsystem, kStepD0Subsys, 0x00, 0x03}, kD0Attempts, kD0TimeoutMs);
}

int CommandD0Step2(CPacket& packet) {
  return EchoedCommand(packet, {kSubsystem, kStepD0Subsys, 0x00, 0x02}, kD0Attempts, kD0TimeoutMs);
}

int ReadSubsysC9Data(CPacket& packet, uint16_t expected_length, std::span<uint8_t> data) {
  // The checks run in order: echo of all four request bytes, at least 8 bytes, a zero 16-bit
  // status, a length equal to expected_length, then room in both the reply and `data`. Example:
  // expected_length 16 needs a reply of at least 24 bytes and a 16-byte buffer.
  const uint8_t request[] = {kSubsystem, kDataC9Subsys, 0x0F, 0x00};
  if (RawExchange(packet, request, kC9Attempts, kC9TimeoutMs) != 1) {
    return FailWith(packet, kValueFailed);
  }
  const auto reply = ReplyBody(packet);
  if (!Echoes(reply, request)) return RefuseWith(packet, kValueFailed, kTextNotTheEcho);
  if (reply.size() < kC9DataOffset) return RefuseWith(packet, kValueFailed, kTextReplyFailed);
  const uint16_t status = LoadLe16(reply, kC9StatusOffset);
  if (status != 0) return RefuseWith(packet, kValueFailed, ReplyStatusText(status));
  const uint16_t length = LoadLe16(reply, kC9LengthOffset);
  if (length != expected_length) {
    return RefuseWith(packet, kValueFailed,
                      Format("the reply holds %d bytes, not %d", length, expected_length));
  }
  if (expected_length > reply.size() - kC9DataOffset || expected_length > data.size()) {
    return RefuseWith(packet, kValueFailed, kTextReplyFailed);
  }
  std::copy_n(reply.begin() + kC9DataOffset, expected_length, data.begin());
  return 1;
}

}  // namespace tandor
