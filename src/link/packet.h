// CPacket: the one object through which every device command is sent. It frames a request
// (CRC-16/X.25, HDLC-like escaping and flags), writes it, waits for the reply to stop growing,
// reads, unframes and checks it, and hands the body to the codec of the current protocol.
// Results are 1 (success) or 0 (failure, with the reason in LastError).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "link/hdlc.h"
#include "link/protocol_codec.h"
#include "link/serial.h"
#include "platform/clock.h"

namespace tandor {

enum class PacketMode : int32_t {
  kDiag = 0,       // DIAG: no leading flag
  kDmss = 1,       // DMSS boot download: leading flag
  kStreaming = 2,  // streaming download: leading flag
  kRawDiag = 3,    // DIAG with a request body written by the caller; no decoder
};

// Link texts, used as they stand by callers and tests.
inline constexpr std::string_view kTextCannotSend = "Port Cannot Send desired data to the Phone";
inline constexpr std::string_view kTextCannotReceive =
    "Port Cannot Receive Desired Data from the Phone";
inline constexpr std::string_view kTextReplyFailed = "The Received Data from the Phone is failed";
inline constexpr std::string_view kTextNoEndFlag =
    "the Received Data is Wrong without End Flag(0x7e)";
inline constexpr std::string_view kTextWrongCrc =
    "the Received Data is Wrong with Wrong CRC Checksum";
inline constexpr std::string_view kTextRawCrc = "the Received Data is Wrong with CRC Checksum";

// The reason a DIAG error reply (its first byte instead of the echoed command code) gives.
std::string_view DiagErrorReplyText(uint8_t code);

class CPacket : public CSerial {
 public:
  static constexpr size_t kCommandRecordSize = 1288;
  static constexpr size_t kResponseRecordSize = 1032;
  static constexpr size_t kResponseBufferSize = 1024;
  static constexpr size_t kPayloadAreaSize = 1024;
  static constexpr size_t kLookAheadSize = 1024;
  static constexpr size_t kAckListCapacity = 64;
  static constexpr size_t kHelloAreaSize = 100;
  static constexpr size_t kMaxBlockBytes = 1024;  // DMSS blocks and stream writes
  // The largest body a request may have: a 1024-byte block with the longest command header.
  static constexpr size_t kMaxRequestBody = kMaxBlockBytes + 16;
  // Room for the worst escaped frame of the largest body (every byte 0x7E or 0x7D), its CRC and
  // both flags: a 1024-byte block can take up to 2068 bytes on the wire.
  static constexpr size_t kRequestBufferSize = 2 * (kMaxRequestBody + 2) + 2;

  CPacket(std::unique_ptr<SerialPort> port, Clock& clock, CommandSet codecs = {});

  // --- Exchange -------------------------------------------------------------------------------

  // Empties ScratchText, PayloadArea, the request, the response and the look-ahead. Leaves
  // CommandRecord, ResponseRecord, LastError and PacketMode alone.
  void ClearRequest();
  // Builds the complete frame in RequestBuffer; returns its length (0: it could not be built).
  size_t BuildFrame(uint8_t trailing_byte);
  // Writes the CRC of buffer[0, count) after it, low byte first; returns count + 2 (0: no room).
  static size_t AppendCrc(std::span<uint8_t> buffer, size_t count);
  // The standard exchange: up to `tries` sends of one frame, each waiting up to `timeout_ms`.
  int Transact(int tries, uint32_t timeout_ms);
  // One send and one raw read for slow streaming commands; decoded by UnframeRaw.
  int TransactTimed(uint32_t timeout_ms);
  // Unframes ResponseBuffer, checks the CRC and runs the decoder of the current mode.
  int ParseFrame();
  // Processes every streaming reply in ResponseBuffer, each between its own flags.
  int UnframeRaw();

  // --- Raw reads of the fast transfers and the Sahara loader ----------------------------------

  int SendStreamingNoWait(uint8_t command_code, uint32_t value);
  int ReadBufferedFrame();
  int ReadRawChunk();
  int WaitForAckFrame(uint8_t expected_code);
  int WaitForReplyCode(uint32_t seconds, uint8_t expected_code, int& state);
  int ReadRawWithTimeout();
  // Builds a streaming 0x07 write frame of `data` (at most 1024 bytes) for `address` straight
  // into RequestBuffer; returns its length (0: too long). The caller writes it (SendRequest).
  size_t BuildStreamWriteFrame(std::span<const uint8_t> data, uint32_t address);
  // Writes the frame in RequestBuffer as it stands; returns the bytes written.
  size_t SendRequest();

  // --- Records and buffers --------------------------------------------------------------------

  PacketMode Mode() const { return mode_; }
  void SetMode(PacketMode mode) { mode_ = mode; }
  void SetCommandSet(CommandSet codecs) { codecs_ = codecs; }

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
  std::span<const uint8_t> Response() const { return {response_buffer_.data(), response_length_}; }
  // Puts bytes into ResponseBuffer as if read from the port (replies that arrive by other ways,
  // benchmarks, fuzzing). false when they do not fit.
  bool LoadResponse(std::span<const uint8_t> bytes);
  // Reply length including the two CRC bytes, from the last ParseFrame.
  uint32_t FrameLength() const { return frame_length_; }
  // The bytes received before unescaping, from the last ParseFrame.
  uint16_t ReceivedLength() const { return received_length_; }
  // Read cursor for decoders.
  uint16_t Cursor() const { return cursor_; }
  void SetCursor(uint16_t cursor) { cursor_ = cursor; }

  std::span<const uint8_t> Payload() const { return {payload_area_.data(), payload_length_}; }
  bool SetPayload(std::span<const uint8_t> bytes);

  std::span<const uint32_t> AckList() const { return {ack_list_.data(), ack_count_}; }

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

 private:
  const ProtocolCodec* CodecFor(PacketMode mode) const;
  // Waits until the input queue stops growing (first count >= 1 and equal to a second count one
  // `settle_ms` pause later) or `timeout_ms` passes. Returns the last count and whether it
  // settled.
  struct QueueWait {
    size_t count = 0;
    bool settled = false;
  };
  QueueWait WaitForQuietQueue(uint32_t timeout_ms, uint32_t lead_ms, uint32_t settle_ms);
  // Reads up to `count` queued bytes into ResponseBuffer (never more than it holds).
  size_t ReadIntoResponse(size_t count);
  bool ProcessRawFrame(std::span<const uint8_t> escaped);
  void ResetResponseRecord() { response_record_.fill(0); }

  Clock& clock_;
  CommandSet codecs_;
  PacketMode mode_ = PacketMode::kDiag;

  std::array<uint8_t, kCommandRecordSize> command_record_{};
  std::array<uint8_t, kResponseRecordSize> response_record_{};
  std::array<uint8_t, kRequestBufferSize> request_buffer_{};
  size_t request_length_ = 0;
  std::array<uint8_t, kResponseBufferSize> response_buffer_{};
  size_t response_length_ = 0;
  uint16_t cursor_ = 0;
  uint16_t received_length_ = 0;
  uint32_t frame_length_ = 0;

  std::array<uint8_t, kPayloadAreaSize> payload_area_{};
  size_t payload_length_ = 0;

  std::array<uint8_t, kLookAheadSize> look_ahead_{};
  size_t look_ahead_count_ = 0;
  size_t look_ahead_index_ = 0;

  std::array<uint32_t, kAckListCapacity> ack_list_{};
  size_t ack_count_ = 0;

  uint32_t partition_override_ = 0;
  std::array<uint8_t, kHelloAreaSize> hello_reply_{};
  size_t hello_length_ = 0;
  std::array<uint8_t, 4> hsdl_value_{};

  std::string last_error_;
  std::string scratch_text_;
};

}  // namespace tandor
