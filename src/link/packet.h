// CPacket: the one object through which every device command is sent. It frames a request
// (CRC-16/X.25, HDLC-like escaping and flags), writes it, has its ReplyReader read the reply as it
// arrives until it is whole, unframes and checks it, and hands the body to the codec of the
// current protocol.
//
// Results are 1 (success) or 0 (failure). Every failure leaves its reason in LastError, a
// one-line text; a success leaves LastError as it was (except TransactTimed, below). Where a port
// call failed with a system reason, the trace (DebugOut) shows the fixed text with that reason.
//
// The buffers a call leaves behind:
// - RequestBuffer (Request): the body as built, then after BuildFrame the whole escaped frame.
// - ResponseBuffer (Response, the reader's reply buffer): the bytes as read from the port; after
//   ParseFrame the unescaped reply with its two CRC bytes (without flags).
// - ResponseRecord: what the codec of the mode decoded (byte 0: the reply code); the raw reads
//   write only the bytes the reader names.
// - AckList: the addresses of the block-written replies of the reader's last UnframeRaw.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "link/hdlc.h"
#include "link/link_texts.h"
#include "link/protocol_codec.h"
#include "link/reply_reader.h"
#include "link/serial.h"
#include "platform/clock.h"

namespace tandor {

enum class PacketMode : int32_t {
  kDiag = 0,       // DIAG: no leading flag
  kDmss = 1,       // DMSS boot download: leading flag
  kStreaming = 2,  // streaming download: leading flag
  kRawDiag = 3,    // DIAG with a request body written by the caller; no decoder
};

// The reason a DIAG error reply (its first byte instead of the echoed command code) gives.
std::string_view DiagErrorReplyText(uint8_t code);

class CPacket : public CSerial {
 public:
  static constexpr size_t kCommandRecordSize = 1288;
  static constexpr size_t kResponseRecordSize = ReplyReader::kRecordSize;
  static constexpr size_t kResponseBufferSize = ReplyReader::kBufferSize;
  static constexpr size_t kPayloadAreaSize = 1024;
  static constexpr size_t kAckListCapacity = ReplyReader::kAckListCapacity;
  static constexpr size_t kHelloAreaSize = 100;
  static constexpr size_t kMaxBlockBytes = 1024;  // DMSS blocks and stream writes
  // The largest body a request may have: a 1024-byte block with the longest command header.
  static constexpr size_t kMaxRequestBody = kMaxBlockBytes + 16;
  // Room for the worst escaped frame of the largest body (every byte 0x7E or 0x7D), its CRC and
  // both flags: a 1024-byte block can take up to 2068 bytes on the wire.
  static constexpr size_t kRequestBufferSize = 2 * (kMaxRequestBody + 2) + 2;

  CPacket(std::unique_ptr<SerialPort> port, Clock& clock, CommandSet codecs = {});

  // --- Framing (packet_frame.cpp) -------------------------------------------------------------

  // Builds the complete frame in RequestBuffer; returns its length (0: it could not be built,
  // LastError says why).
  size_t BuildFrame(uint8_t trailing_byte);
  // Writes the CRC of buffer[0, count) after it, low byte first; returns count + 2 (0: no room).
  static size_t AppendCrc(std::span<uint8_t> buffer, size_t count);
  // Unframes ResponseBuffer in place, checks the CRC and runs the decoder of the current mode
  // (raw DIAG: none). 1: the decoder accepted the reply. 0: no end flag, a bad CRC or a reply the
  // decoder refused.
  int ParseFrame();
  // Builds a streaming 0x07 write frame of `data` (at most 1024 bytes) for `address` straight
  // into RequestBuffer; returns its length (0: too long). The caller writes it (SendRequest).
  size_t BuildStreamWriteFrame(std::span<const uint8_t> data, uint32_t address);

  // --- Exchange (packet_exchange.cpp) ---------------------------------------------------------

  // The standard exchange: builds the frame once and sends it up to `attempts` times (an 8-bit
  // count; 0 sends nothing and fails), each try reading the reply as it arrives for up to
  // `timeout_ms`: it ends with the reply's closing flag, or when bytes without one stop growing
  // for 5 ms (20 ms after DIAG NV reads and writes). 1: a reply passed ParseFrame. 0: LastError
  // holds the reason of the last try. A failed reply to DIAG 0x59 ends the exchange without a
  // further try.
  int Transact(int attempts, uint32_t timeout_ms);
  // Purges both directions, then writes the frame in RequestBuffer as it stands (what each try
  // sends; also the Sahara packets). 1: all of it was written. 0: a short write
  // (kTextCannotSend).
  int PurgeAndSend();
  // One send and one reply for slow streaming commands, read as in Transact (5 ms settle time)
  // and decoded by the reader's UnframeRaw. Success leaves "time is <n>(ms)" in LastError. 0: a
  // short write, no reply that ended within `timeout_ms`, queued bytes that could not be read, or
  // UnframeRaw's failure.
  int TransactTimed(uint32_t timeout_ms);
  // Sends a streaming request of `command_code` with `value` (most significant byte first) and
  // trailing byte 1, without waiting for a reply. Leaves the packet in streaming mode. 0: a short
  // write.
  int SendStreamingNoWait(uint8_t command_code, uint32_t value);
  // Writes the frame in RequestBuffer as it stands, without a purge; returns the bytes written.
  size_t SendRequest();

  // --- Replies read off the port (reply_reader.h) ---------------------------------------------

  // The reader of this packet's port: the reply buffer, the look-ahead, the acknowledged
  // addresses and every wait for a reply. Its status replies land in ResponseRecord and its
  // failures in LastError.
  ReplyReader& Reader() { return reader_; }
  // The reader's calls that the download flows make on the packet; see ReplyReader.
  int ReadBufferedFrame() { return reader_.ReadBufferedFrame(); }
  int WaitForAckFrame(uint8_t expected_code) { return reader_.WaitForAckFrame(expected_code); }
  int WaitForReplyCode(uint32_t seconds, uint8_t expected_code, ReplyCodeState& state) {
    return reader_.WaitForReplyCode(seconds, expected_code, state);
  }
  int ReadRawWithTimeout() { return reader_.ReadRawWithTimeout(); }
  std::span<const uint32_t> AckList() const { return reader_.AckList(); }

  // --- Records and buffers (packet.cpp) -------------------------------------------------------

  // Run first by every command. Empties ScratchText, PayloadArea, the request, the response and
  // the look-ahead (pending raw bytes are dropped). Leaves CommandRecord, ResponseRecord,
  // LastError and PacketMode alone.
  void ClearRequest();

  PacketMode Mode() const { return mode_; }
  void SetMode(PacketMode mode) {
    mode_ = mode;
    SetTraceProtocol(static_cast<LinkProtocol>(mode));
  }
  void SetCommandSet(CommandSet codecs);

  std::span<uint8_t, kCommandRecordSize> CommandRecord() { return command_record_; }
  std::span<uint8_t, kResponseRecordSize> ResponseRecord() { return response_record_; }

  // The request as built so far (the body, or after BuildFrame the whole frame).
  std::span<const uint8_t> Request() const { return {request_buffer_.data(), request_length_}; }
  // Appends to the request body; false (and nothing appended) when it would not fit.
  bool AppendRequest(std::span<const uint8_t> bytes);
  bool AppendRequestByte(uint8_t byte) { return AppendRequest({&byte, 1}); }
  // Raw mode: the caller's request body, framed as it stands by BuildFrame.
  bool SetRawRequest(std::span<const uint8_t> body);

  // The bytes in ResponseBuffer: as read, then after ParseFrame the unescaped reply with its CRC.
  std::span<const uint8_t> Response() const { return reader_.Response(); }
  // Reply length including the two CRC bytes, from the last ParseFrame.
  uint32_t FrameLength() const { return frame_length_; }
  // The bytes received before unescaping, from the last ParseFrame.
  uint16_t ReceivedLength() const { return received_length_; }
  // Read cursor for decoders.
  uint16_t Cursor() const { return cursor_; }
  void SetCursor(uint16_t cursor) { cursor_ = cursor; }

  std::span<const uint8_t> Payload() const { return {payload_area_.data(), payload_length_}; }
  bool SetPayload(std::span<const uint8_t> bytes);

  bool PartitionOverride() const { return partition_override_ != 0; }
  void SetPartitionOverride(bool on) { partition_override_ = on ? 1 : 0; }

  // The flash identifier of the last streaming hello reply; cut to the 100-byte area.
  std::span<const uint8_t> HelloReply() const { return {hello_reply_.data(), hello_length_}; }
  void SetHelloReply(std::span<const uint8_t> identifier);

  std::array<uint8_t, 4>& HsdlValue() { return hsdl_value_; }

  const std::string& LastError() const { return last_error_; }
  void SetLastError(std::string_view text) { last_error_ = text; }
  // LastError = `message_template` with its "%s" replaced by the current LastError (the
  // ", Since %s" messages of the commands), formatted through ScratchText.
  void WrapLastError(std::string_view message_template);
  const std::string& ScratchText() const { return scratch_text_; }

  Clock& clock() { return clock_; }

  // How many replies the device has given that the tool could read since the packet was made:
  // frames that passed their CRC and the decoder of the mode, and what the reader counts
  // (streaming frames of the raw reads that passed their CRC, Sahara packets). A device that
  // answers nothing leaves it standing.
  uint64_t AnswerCount() const { return answer_count_ + reader_.RepliesRead(); }

 private:
  const ProtocolCodec* CodecFor(PacketMode mode) const;
  // LastError = `text` for a failure of the port, traced with the system's reason when there is
  // one.
  void FailOnPort(std::string_view text);

  Clock& clock_;
  CommandSet codecs_;
  PacketMode mode_ = PacketMode::kDiag;

  std::array<uint8_t, kCommandRecordSize> command_record_{};
  std::array<uint8_t, kResponseRecordSize> response_record_{};
  std::array<uint8_t, kRequestBufferSize> request_buffer_{};
  size_t request_length_ = 0;
  uint16_t cursor_ = 0;
  uint16_t received_length_ = 0;
  uint32_t frame_length_ = 0;

  std::array<uint8_t, kPayloadAreaSize> payload_area_{};
  size_t payload_length_ = 0;

  uint32_t partition_override_ = 0;
  std::array<uint8_t, kHelloAreaSize> hello_reply_{};
  size_t hello_length_ = 0;
  std::array<uint8_t, 4> hsdl_value_{};

  std::string last_error_;
  std::string scratch_text_;
  uint64_t answer_count_ = 0;

  // Last: it reports into response_record_ and last_error_, which are made before it.
  ReplyReader reader_;
};

}  // namespace tandor
