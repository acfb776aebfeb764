// ReplyReader: reads the device's replies off the port as they arrive. It owns the reply buffer
// (what was read, at most kBufferSize bytes), the look-ahead of the buffered frame reads and the
// list of acknowledged addresses, and it knows when a reply is over: a closing flag, bytes that
// stopped growing for a settle time, or a timeout. CPacket owns one and sends the requests.
//
// Every wait goes through the Clock and is bounded by the time its call states; a wait on a port
// that cannot wait (closed, or failing at once) still lets that time pass, so no caller ever
// polls in a busy loop. No call reads more than its buffer holds: what does not fit stays queued
// on the port, or in the look-ahead for the next call.
//
// Two things it reports into belong to its owner, as it was given them at construction:
// - the reply record (CPacket's ResponseRecord): streaming status replies (0x1E, 0x29) land in
//   its bytes 0-4, and the reply waits look for them there;
// - the failure text (CPacket's LastError): a failure sets it, a success leaves it as it was.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "link/protocol_codec.h"
#include "link/serial.h"
#include "platform/clock.h"

namespace tandor {

// What WaitForReplyCode found in the status reply it waited for. Such a reply carries its code,
// a status byte and a flag byte (reply record bytes 0, 1 and 2).
enum class ReplyCodeState : int32_t {
  kNone = 0,       // no such reply, or one with a status other than 0 and 1
  kFlagged = 1,    // status 0, flag 1 (the checksum reply: the block's checksum matched)
  kUnflagged = 2,  // status 0, any other flag (the checksum reply: a mismatch)
  kRefused = 3,    // status 1; the reply stays in the reply record
};

class ReplyReader {
 public:
  static constexpr size_t kBufferSize = 1024;  // the most one reply may be
  static constexpr size_t kLookAheadSize = 1024;
  static constexpr size_t kAckListCapacity = 64;
  static constexpr size_t kRecordSize = 1032;  // the owner's reply record

  // Bounds on the clock. The reply waits are made of passes that each took a port read (its
  // 30 ms timeout) and a 10 ms poll step while the device was silent: WaitForAckFrame is 200 such
  // passes, WaitForReplyCode a thousand for each second it is given. A pass that has begun is
  // finished, so a reply wait may end past its bound: by up to half a poll step when its last
  // pass finds nothing, by up to a read timeout when that pass completes a frame that had begun
  // to arrive.
  static constexpr uint32_t kRawSettleMs = 30;
  static constexpr uint32_t kRawTimeoutMs = 5000;
  static constexpr uint32_t kAckWaitMs = 8000;
  static constexpr uint32_t kReplyCodeMsPerSecond = 40000;

  // `serial` and `clock` are used for every read and wait; `record` and `last_error` are the
  // owner's (above). All must outlive the reader.
  ReplyReader(CSerial& serial, Clock& clock, std::span<uint8_t, kRecordSize> record,
              std::string& last_error);
  ReplyReader(const ReplyReader&) = delete;
  ReplyReader& operator=(const ReplyReader&) = delete;

  // The codec that names the codes of streaming error replies (0x0D); none: the text of an
  // unknown code.
  void SetStreamingCodec(const ProtocolCodec* codec) { streaming_codec_ = codec; }

  // --- The reply buffer and what the reads leave behind --------------------------------------

  // The bytes of the last reply read (or loaded).
  std::span<const uint8_t> Response() const { return {buffer_.data(), length_}; }
  // Puts bytes into the reply buffer as if read from the port (benchmarks, fuzzing, tests).
  // false, and the buffer as it was, when they do not fit.
  bool LoadResponse(std::span<const uint8_t> bytes);
  // Replaces the reply buffer with `escaped` unescaped: a framed reply without its flags, as
  // CPacket unframes it. false, and the buffer as it was, when it would not fit.
  bool LoadUnescaped(std::span<const uint8_t> escaped);
  // Bytes read ahead by ReadBufferedFrame and not handed out yet.
  size_t PendingBytes() const { return look_ahead_count_ - look_ahead_index_; }
  // Zeroes the reply buffer and the look-ahead and drops the pending bytes. The acknowledged
  // addresses and the reply record stay as they are.
  void Clear();
  // The addresses of the block-written replies (0x08) of the last UnframeRaw, in the order they
  // came; at most kAckListCapacity.
  std::span<const uint32_t> AckList() const { return {ack_list_.data(), ack_count_}; }
  // Replies read since the reader was made: streaming frames that passed their CRC (acknowledged
  // or not) and unframed replies of ReadRawWithTimeout.
  uint64_t RepliesRead() const { return replies_read_; }

  // --- One reply, after a request ------------------------------------------------------------

  // How a reply read by ReadReply ended.
  enum class ReplyEnd {
    kComplete,    // framed: a closing flag after content, nothing queued behind it
    kSettled,     // bytes that stopped growing for the settle time
    kTimedOut,    // more than the timeout passed with nothing queued (with or without bytes)
    kTooLong,     // more than the buffer holds: it holds the first kBufferSize bytes, the rest
                  // stays queued on the port
    kReadFailed,  // the queue showed bytes the read could not take
  };
  enum class ReplyShape {
    kFramed,  // the reply may end at its closing flag
    kRaw,     // flags mean nothing: only the settle time or the timeout ends it
  };
  struct ReplyRead {
    ReplyEnd end = ReplyEnd::kTimedOut;
    size_t count = 0;  // bytes now in the reply buffer
  };
  // Empties the reply buffer and reads a reply into it as its bytes arrive, for a wait that began
  // at `start`. Settling needs bytes and a settle time that still fits before the timeout; the
  // wait ends by the first millisecond past `timeout_ms` at which nothing is queued, however the
  // bytes trickle in.
  ReplyRead ReadReply(uint32_t start, uint32_t timeout_ms, uint32_t settle_ms, ReplyShape shape);
  // An unframed reply (Sahara packets): ReadReply from now, kRaw, settling after kRawSettleMs,
  // for at most kRawTimeoutMs. 1: 1 to kBufferSize bytes read. 0: nothing came or the read failed
  // (kTextCannotReceive, traced with the system's reason), or more than the buffer holds
  // (kTextReplyFailed).
  int ReadRawWithTimeout();

  // --- Streaming replies that come without a request of their own ----------------------------

  // Processes every streaming reply in the reply buffer, each between its own flags (a buffer
  // that does not begin with a flag begins inside a frame; back-to-back flags enclose nothing):
  // block-written replies (0x08) replace AckList (the first kAckListCapacity are kept); 0x1E and
  // 0x29 replies are copied into reply record bytes 0-4; an error reply (0x0D) sets the failure
  // text from its code. 1 unless a frame failed its CRC (kTextRawCrc), was cut short
  // (kTextReplyFailed) or was an error reply; the frames around a failed one are processed.
  int UnframeRaw();
  // One port read of up to kBufferSize bytes into the reply buffer; when it ends inside a frame,
  // the rest that arrives within one read timeout of its start is read on, as far as the buffer
  // holds. Then UnframeRaw. Nothing arrived: AckList emptied, record untouched, result 1.
  int ReadRawChunk();
  // Takes the next frame, up to and including its closing flag, from the look-ahead into the
  // reply buffer and runs UnframeRaw on it. An empty look-ahead is refilled by one port read of up
  // to kLookAheadSize bytes; a frame the look-ahead ends inside is completed by further reads
  // within one read timeout of the call's start. The bytes after the frame stay pending for the
  // next call. A frame longer than the buffer is cut at kBufferSize bytes; its rest comes out of
  // the next call. Nothing arrived: AckList emptied, record untouched, result 1.
  int ReadBufferedFrame();
  // Buffered reads until the reply record shows `expected_code` with status 1 (byte 1), for
  // kAckWaitMs on the clock (see the bounds above). A pass that finds nothing waits for the next
  // byte instead of sleeping a poll step, so the wait ends as soon as the reply is there. The
  // record is zeroed before returning, whatever the result. 0: no such reply (the failure text says
  // so).
  int WaitForAckFrame(uint8_t expected_code);
  // Buffered reads until the reply record shows `expected_code`, for `seconds` x
  // kReplyCodeMsPerSecond on the clock (see the bounds above); `state` tells what the reply said.
  // 1: status 0 (kFlagged or kUnflagged). 0: status 1 (kRefused; the reply stays in the record),
  // another status or none (kNone; the failure text says which). Record byte 0 is cleared except
  // after kRefused.
  int WaitForReplyCode(uint32_t seconds, uint8_t expected_code, ReplyCodeState& state);

 private:
  // Waits up to `timeout_ms` for input; returns the bytes queued. On a port that cannot wait
  // (closed or failed) the time passes all the same.
  size_t AwaitInput(uint32_t timeout_ms);
  // Reads into `into` the bytes that continue a frame a read begun at `read_start` ended inside,
  // waiting for them only as long as that read could have waited: a read that gathered for its
  // whole timeout would have taken them with the rest. 0: none came in time.
  size_t ReadFrameRest(uint32_t read_start, std::span<uint8_t> into);
  // One pass of the reply waits: the next frame from the look-ahead, or from the port once input
  // comes (at most until `deadline_ms` after `start`). A pass that takes in nothing lasts at
  // least the poll step, so that a failing port is never polled in a busy loop.
  void ReplyPass(uint32_t start, uint32_t deadline_ms);
  bool ProcessRawFrame(std::span<const uint8_t> escaped);
  // The failure text = `text` for a failure of the port, traced with the system's reason when
  // there is one.
  void FailOnPort(std::string_view text);

  CSerial& serial_;
  Clock& clock_;
  std::span<uint8_t, kRecordSize> record_;
  std::string& last_error_;
  const ProtocolCodec* streaming_codec_ = nullptr;

  std::array<uint8_t, kBufferSize> buffer_{};
  size_t length_ = 0;

  std::array<uint8_t, kLookAheadSize> look_ahead_{};
  size_t look_ahead_count_ = 0;
  size_t look_ahead_index_ = 0;

  std::array<uint32_t, kAckListCapacity> ack_list_{};
  size_t ack_count_ = 0;

  uint64_t replies_read_ = 0;
};

}  // namespace tandor
