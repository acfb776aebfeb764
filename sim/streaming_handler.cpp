/*
 * Plays the device side of a streaming download protocol. Receive feeds bytes to the request
 * deframer, and each frame with a good CRC goes to HandleFrame, which accepts only hello and nop
 * until a valid hello has arrived. Opening an image, writing blocks to it and closing it fill
 * state_.partitions through Store. A checksum or high-speed start switches the handler to a raw
 * transfer: incoming bytes then bypass the deframer and are collected into fixed-size blocks, each
 * followed by a check value, until the announced total has arrived. Faults from faults_ can refuse
 * a raw block or drop or falsify its address reports, each a limited number of times.
 */
#include "streaming_handler.h"

#include <algorithm>
#include <cstring>

#include "link/crc16.h"
#include "platform/text_format.h"

namespace tandor::sim {
namespace {

constexpr uint8_t kHello = 0x01;
constexpr uint8_t kHelloReply = 0x02;
constexpr uint8_t kStreamWrite = 0x07;
constexpr uint8_t kBlockWritten = 0x08;
constexpr uint8_t kNop = 0x09;
constexpr uint8_t kNopReply = 0x0A;
constexpr uint8_t kReset = 0x0B;
constexpr uint8_t kResetReply = 0x0C;
constexpr uint8_t kError = 0x0D;
constexpr uint8_t kClose = 0x15;
constexpr uint8_t kCloseReply = 0x16;
constexpr uint8_t kSecurityMode = 0x17;
constexpr uint8_t kSecurityModeReply = 0x18;
constexpr uint8_t kPartitionTable = 0x19;
constexpr uint8_t kPartitionTableReply = 0x1A;
constexpr uint8_t kOpenMultiImage = 0x1B;
constexpr uint8_t kOpenMultiImageReply = 0x1C;
constexpr uint8_t kHighSpeedStart = 0x1D;
constexpr uint8_t kHighSpeedReply = 0x1E;
constexpr uint8_t kChecksumStart = 0x28;
constexpr uint8_t kChecksumReply = 0x29;

constexpr uint32_t kErrorInvalidCommand = 5;
constexpr uint32_t kErrorOutOfSequence = 15;
constexpr uint32_t kErrorInvalidLength = 3;

constexpr char kHostMagic[] = "QCOM fast download protocol host";
constexpr char kTargetMagic[] = "QCOM fast download protocol targ";
constexpr size_t kMagicBytes = 32;
constexpr uint8_t kProtocolVersion = 2;
constexpr uint32_t kMaxBlockBytes = 1024;
constexpr char kFlashIdentifier[] = "NAND 512MiB 1R8";
constexpr uint32_t kChecksumBlockBytes = 0x20000;
constexpr uint32_t kHighSpeedChunkBytes = 0x2000000;
constexpr uint32_t kAddressReportBytes = 0x20000;  // the device reports written data in 128 KiB

// Sums little-endian 32-bit words, wrapping modulo 2^32, with a short tail padded by zeros. For
// bytes 01 02 03 04 05, the words are 0x04030201 and 0x00000005, so the sum is 0x04030206.
uint32_t AdditiveChecksum(std::span<const uint8_t> block) {
  uint32_t sum = 0;
  for (size_t i = 0; i < block.size(); i += 4) {
    uint32_t word = 0;
    for (size_t k = 0; k < 4 && i + k < block.size(); ++k)
      word |= uint32_t(block[i + k]) << (8 * k);
    sum += word;
  }
  return sum;
}

}  // namespace

// Clears the session, including any open image and raw transfer. The fault counters are left
// alone, so a one-time fault that was already used stays used after a restart.
void StreamingHandler::Reset() {
  deframer_.Reset();
  hello_done_ = false;
  table_overridden_ = false;
  closed_.clear();
  open_.reset();
  raw_.reset();
}

void StreamingHandler::Receive(std::span<const uint8_t> bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    // During a raw transfer, ReceiveRaw takes as many bytes as the current block still needs. Once
    // the last block is finished, raw_ is empty and any remaining bytes go through the deframer
    // again.
    if (raw_) {
      at += ReceiveRaw(bytes.subspan(at));
      continue;
    }
    RequestDeframer::Frame frame;
    // Frames are pushed one byte at a time; a frame that fails its CRC is dropped without a reply.
    if (deframer_.Push(bytes[at++], frame) && frame.crc_ok) {
      io_.RequestReceived(frame.body);
      HandleFrame(frame.body);
    }
  }
}

void StreamingHandler::HandleFrame(std::span<const uint8_t> body) {
  if (body.empty()) return;
  // Before the hello, every other command is answered with an out-of-sequence error.
  if (!hello_done_ && body[0] != kHello && body[0] != kNop) return Error(kErrorOutOfSequence);
  switch (body[0]) {
    case kHello:
      return Hello(body);
    case kSecurityMode:
      if (body.size() < 2) return Error(kErrorInvalidLength);
      io_.EnterPhase("security-mode");
      io_.Reply(Bytes{kSecurityModeReply, body[1]});
      return;
    case kPartitionTable:
      return PartitionTable(body);
    case kOpenMultiImage:
      return Open(body);
    case kStreamWrite:
      return StreamWrite(body);
    case kClose:
      return Close();
    case kNop: {
      Bytes reply{kNopReply};
      reply.insert(reply.end(), body.begin() + 1, body.end());
      io_.Reply(reply);
      return;
    }
    case kReset:
      // The reply is queued before the reboot is requested, so it goes out ahead of the mode
      // change.
      io_.Reply(Bytes{kResetReply});
      io_.EnterPhase("reset");
      io_.Reboot(DeviceMode::kNormal, state_.timing.reset_leave_ms, state_.timing.reset_return_ms);
      return;
    case kChecksumStart:
      return StartRaw(body, kChecksumReply, kChecksumBlockBytes, 4);
    case kHighSpeedStart:
      return StartRaw(body, kHighSpeedReply, kHighSpeedChunkBytes, 2);
    default:
      return Error(kErrorInvalidCommand);
  }
}

void StreamingHandler::Error(uint32_t code) {
  Bytes reply{kError};
  // The error reply is the code byte followed by the error number as four little-endian bytes.
  PutLe(reply, code, 4);
  io_.Reply(reply);
}

// Reply: code, target magic, version, compatible version, maximum block size, flash base
// address, identifier length (reply byte 43) and identifier, window size, sector count, features.
void StreamingHandler::Hello(std::span<const uint8_t> body) {
  // The body must hold at least the code byte and the 32-byte host magic, and that magic must
  // match exactly; otherwise the hello is refused and hello_done_ stays false.
  if (body.size() < 1 + kMagicBytes || std::memcmp(body.data() + 1, kHostMagic, kMagicBytes) != 0) {
    return Error(kErrorInvalidCommand);
  }
  hello_done_ = true;
  io_.EnterPhase("hello");
  Bytes reply{kHelloReply};
  PutFixedText(reply, kTargetMagic, kMagicBytes);
  reply.insert(reply.end(), {kProtocolVersion, kProtocolVersion});
  PutLe(reply, kMaxBlockBytes, 4);
  PutLe(reply, 0, 4);
  // The identifier's length goes at reply byte 43: 1 code byte, 32 magic bytes, 2 version bytes
  // and two 4-byte fields come before it.
  reply.push_back(static_cast<uint8_t>(sizeof(kFlashIdentifier) - 1));
  PutFixedText(reply, kFlashIdentifier, sizeof(kFlashIdentifier) - 1);
  PutLe(reply, 1, 2);
  PutLe(reply, 0, 2);
  // Echoes the host's body byte 35, the byte right after the code, the magic and two more bytes,
  // or zero when the body is shorter.
  reply.push_back(body.size() > 35 ? body[35] : 0);
  io_.Reply(reply);
}

// Body: code, override flag, table. The same table is accepted as it is; a different one only
// with the override flag, and then it replaces the device's table (and with it the layout that
// kept the device-side NV copy).
void StreamingHandler::PartitionTable(std::span<const uint8_t> body) {
  if (body.size() < 2) return Error(kErrorInvalidLength);
  io_.EnterPhase("partition-table");
  const auto table = body.subspan(2);
  uint8_t status = 0;
  // An identical table gets status 0 whether or not the override flag is set. The override flag
  // counts only when it is exactly 0x01.
  if (!std::ranges::equal(table, state_.partition_table)) {
    if (body[1] == 0x01) {
      state_.partition_table.assign(table.begin(), table.end());
      table_overridden_ = true;
      io_.Event("partition table replaced");
    } else {
      status = 1;
    }
  }
  io_.Reply(Bytes{kPartitionTableReply, status});
}

// Body: code, image type, payload: the partition name with its zero byte (or, without a name, a
// header image; then the partition is named after the image type).
void StreamingHandler::Open(std::span<const uint8_t> body) {
  if (body.size() < 2) return Error(kErrorInvalidLength);
  // Opening is refused during a raw transfer, but an image that is already open is simply replaced
  // by the new one.
  if (raw_) return Error(kErrorOutOfSequence);
  std::string name = ReadCString(body, 2).value_or("");
  // A missing or empty name falls back to the image type; type 0x05, for example, gives
  // "image-0x05".
  if (name.empty()) name = Format("image-0x%02X", body[1]);
  open_ = name;
  // Any data stored earlier under this name is discarded, so the image is written from scratch.
  state_.partitions[name] = NandPartition{};
  io_.EnterPhase("open:" + name);
  io_.Event("image opened " + name);
  io_.Reply(Bytes{kOpenMultiImageReply, 0});
}

void StreamingHandler::Store(uint32_t offset, std::span<const uint8_t> data) {
  io_.EnterPhase("image:" + *open_);
  NandPartition& partition = state_.partitions[*open_];
  // The wipe happens on the first non-empty write into the EFS partition after it was opened,
  // because Open empties the partition and later writes find data already in it.
  if (*open_ == state_.efs_partition && partition.data.empty() && !data.empty()) {
    state_.WipeCalibration();
    // The device's own NV copy survives in flash the new image does not touch, unless the
    // partition layout was replaced.
    if (!table_overridden_) {
      for (const auto& [id, item] : state_.device_nv_backup)
        state_.nv_items[id] = item;
    }
    io_.Event("efs wiped");
  }
  const size_t end = size_t{offset} + data.size();
  // The partition grows to cover the write, so a write beyond the current end leaves zero bytes in
  // the gap.
  if (partition.data.size() < end) partition.data.resize(end);
  std::ranges::copy(data, partition.data.begin() + offset);
}

// Body: code, address (32-bit), data. Answered with block-written and the address.
void StreamingHandler::StreamWrite(std::span<const uint8_t> body) {
  // The address sits at body bytes 1 to 4; a body shorter than 5 bytes gets an invalid-length
  // error, and the data is everything after the address.
  const auto address = ReadLe(body, 1, 4);
  if (!address) return Error(kErrorInvalidLength);
  if (!open_ || raw_) return Error(kErrorOutOfSequence);
  Store(*address, body.subspan(5));
  Bytes reply{kBlockWritten};
  PutLe(reply, *address, 4);
  io_.Reply(reply);
}

void StreamingHandler::Close() {
  if (!open_ || raw_) return Error(kErrorOutOfSequence);
  NandPartition& partition = state_.partitions[*open_];
  // Closing marks the partition complete and records its name in closed_.
  partition.complete = true;
  closed_.insert(*open_);
  io_.EnterPhase("close:" + *open_);
  io_.Event(Format("image written %s %zu bytes", open_->c_str(), partition.data.size()));
  open_.reset();
  io_.Reply(Bytes{kCloseReply, 0});
}

// Body: code, 01 00 00 00, total length (32-bit, most significant byte first), 01.
void StreamingHandler::StartRaw(std::span<const uint8_t> body, uint8_t reply_code,
                                uint32_t block_size, size_t trailer_bytes) {
  // The total length sits at body bytes 5 to 8, most significant byte first.
  const auto total = ReadBe(body, 5, 4);
  if (!total) return Error(kErrorInvalidLength);
  if (!open_) return Error(kErrorOutOfSequence);
  state_.partitions[*open_].data.reserve(*total);
  // A zero total starts no transfer and sends no reply; the image stays open for further commands.
  if (*total == 0) return;
  io_.EnterPhase("image:" + *open_);
  // The checksum start uses 128 KiB blocks, each followed by a 4-byte additive sum; the high-speed
  // start uses 32 MiB chunks, each followed by a 2-byte CRC-16.
  raw_ = RawTransfer{reply_code, block_size, trailer_bytes, *total, 0, 0, {}};
  SendReady();
}

void StreamingHandler::SendReady() {
  io_.Reply(Bytes{raw_->reply_code, 0x01, 0, 0, 0});
}

size_t StreamingHandler::ReceiveRaw(std::span<const uint8_t> bytes) {
  // The last block is whatever is left of the total. For example, with a total of 0x30000 in
  // checksum mode and 0x20000 already stored, the block is 0x10000 bytes and 0x10004 bytes are
  // wanted, including the trailer.
  const size_t block = std::min(raw_->block_size, raw_->total - raw_->offset);
  const size_t wanted = block + raw_->trailer_bytes - raw_->buffer.size();
  const size_t taken = std::min(wanted, bytes.size());
  raw_->buffer.insert(raw_->buffer.end(), bytes.begin(), bytes.begin() + taken);
  if (raw_->buffer.size() == block + raw_->trailer_bytes) FinishRawBlock();
  return taken;
}

// Which image and block the raw transfer is waiting for; nullopt outside a raw transfer.
std::optional<RawBlock> StreamingHandler::raw_block() const {
  if (!raw_ || !open_) return std::nullopt;
  return RawBlock{*open_, raw_->block_index};
}

// A whole block and its check value arrived: answer match or mismatch; after a match, store the
// block, report the written addresses and ask for the next block.
void StreamingHandler::FinishRawBlock() {
  RawTransfer& raw = *raw_;
  const RawBlock here{*open_, raw.block_index};
  const size_t block = raw.buffer.size() - raw.trailer_bytes;
  const auto data = std::span<const uint8_t>(raw.buffer).first(block);
  const uint32_t sent = *ReadLe(raw.buffer, block, raw.trailer_bytes);
  const uint32_t computed = raw.trailer_bytes == 4 ? AdditiveChecksum(data) : Crc16(data);
  // RefuseByFault is consulted only when the check value matched, and it sends its own reply. In
  // both cases the block is thrown away and the same block is asked for again.
  if (sent != computed || RefuseByFault(here)) {
    if (sent != computed) io_.Reply(Bytes{raw.reply_code, 0x00, 0x00, 0, 0});
    raw.buffer.clear();
    SendReady();
    return;
  }
  Store(raw.offset, data);
  io_.Reply(Bytes{raw.reply_code, 0x00, 0x01, 0, 0});
  // Reports are built from raw.offset, which still points at the start of this block; it moves on
  // only after the reports are sent.
  ReportAddresses(here, static_cast<uint32_t>(block));
  raw.offset += static_cast<uint32_t>(block);
  raw.buffer.clear();
  ++raw.block_index;
  // When the whole total has arrived, the raw transfer ends without another ready message and the
  // handler goes back to framed commands.
  if (raw.offset >= raw.total) {
    raw_.reset();
  } else {
    SendReady();
  }
}

bool StreamingHandler::RefuseByFault(const RawBlock& here) {
  const std::string where = Format("%s block %u", here.partition.c_str(), here.block);
  // The mismatch fault repeats for the same block until it has been sent checksum_wrong_times
  // times; the status fault below fires only once.
  if (faults_.checksum_partition == here.partition && faults_.checksum_block == here.block &&
      mismatches_sent_ < faults_.checksum_wrong_times) {
    ++mismatches_sent_;
    io_.Event("fault: checksum mismatch reported for " + where);
    io_.Reply(Bytes{raw_->reply_code, 0x00, 0x00, 0, 0});
    return true;
  }
  if (!status_fault_used_ && faults_.checksum_status_block == here) {
    status_fault_used_ = true;
    io_.Event(Format("fault: checksum status %u for %s", faults_.checksum_status, where.c_str()));
    io_.Reply(Bytes{raw_->reply_code, faults_.checksum_status, 0x00, 0, 0});
    return true;
  }
  return false;
}

// One block-written report per 128 KiB, each giving the end of the data written so far.
void StreamingHandler::ReportAddresses(const RawBlock& here, uint32_t block_bytes) {
  if (!no_address_used_ && faults_.no_address_block == here) {
    no_address_used_ = true;
    io_.Event(
        Format("fault: no address report for %s block %u", here.partition.c_str(), here.block));
    return;
  }
  const bool wrong = !wrong_address_used_ && faults_.wrong_address_block == here;
  if (wrong) {
    wrong_address_used_ = true;
    io_.Event(
        Format("fault: wrong address reports for %s block %u", here.partition.c_str(), here.block));
  }
  // Each report gives the end of the data written so far. For a block of 0x40000 bytes at offset
  // 0x20000, two reports go out: 0x40000 and 0x60000. Under the wrong-address fault, every report
  // repeats the block's start offset instead.
  for (uint32_t done = 0; done < block_bytes;) {
    done = std::min(done + kAddressReportBytes, block_bytes);
    Bytes report{kBlockWritten};
    PutLe(report, raw_->offset + (wrong ? 0 : done), 4);
    io_.Reply(report);
  }
}

}  // namespace tandor::sim
