#include "device/efs2_commands.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "device/raw_exchange.h"
#include "device/reply_body.h"
#include "platform/byte_order.h"
#include "platform/code_page.h"

namespace tandor {
namespace {

using namespace efs2;

constexpr uint16_t kOpen = 0x0002;
constexpr uint16_t kClose = 0x0003;
constexpr uint16_t kRead = 0x0004;
constexpr uint16_t kWrite = 0x0005;
constexpr uint16_t kStat = 0x000F;
constexpr uint16_t kFstat = 0x0011;
constexpr uint16_t kPutItem = 0x0026;
constexpr uint16_t kGetItem = 0x0027;

constexpr uint32_t kReadFlags = 0;
constexpr uint32_t kReadMode = 0444;
constexpr uint32_t kWriteFlags = 0x241;  // write-only, create, truncate
constexpr uint32_t kWriteMode = 0666;
constexpr uint32_t kPutItemConstant = 0x40;

constexpr uint8_t kDiagSubsystemCode = 0x4B;
constexpr int kTries = 1;
constexpr uint32_t kTimeoutMs = 2000;
constexpr std::string_view kOpenFailed = "open file operation failed, Since %s";

// A request body: the subsystem header, then fields appended in order.
class EfsRequest {
 public:
  EfsRequest(uint8_t subsystem, uint16_t command)
      : bytes_{kDiagSubsystemCode, subsystem, static_cast<uint8_t>(command),
               static_cast<uint8_t>(command >> 8)} {}
  EfsRequest& U16(uint16_t value) {
    bytes_.push_back(static_cast<uint8_t>(value));
    bytes_.push_back(static_cast<uint8_t>(value >> 8));
    return *this;
  }
  EfsRequest& U32(uint32_t value) { return U16(static_cast<uint16_t>(value)).U16(value >> 16); }
  EfsRequest& Bytes(std::span<const uint8_t> data) {
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    return *this;
  }
  EfsRequest& Path(const std::string& ansi_path) {
    bytes_.insert(bytes_.end(), ansi_path.begin(), ansi_path.end());
    bytes_.push_back(0);
    return *this;
  }
  std::span<const uint8_t> Header() const { return std::span(bytes_).first(4); }
  std::span<const uint8_t> Body() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// The path in the ANSI code page, or nothing when it is too long to send.
std::optional<std::string> AnsiPath(std::string_view path) {
  std::string ansi = Utf8ToAnsi(path);
  if (ansi.size() > kMaxPathBytes) return std::nullopt;
  return ansi;
}

int Failed(CPacket& packet) {
  packet.SetMode(PacketMode::kDiag);
  return 0;
}

int FailedExchange(CPacket& packet, std::string_view message_template) {
  packet.WrapLastError(message_template);
  return Failed(packet);
}

// Sends the request; the reply body when a reply came that echoes the header and holds at least
// `reply_size` bytes.
enum class Outcome { kNoReply, kBadReply, kReply };
Outcome Exchange(CPacket& packet, const EfsRequest& request, size_t reply_size) {
  if (RawExchange(packet, request.Body(), kTries, kTimeoutMs) != 1) return Outcome::kNoReply;
  const auto reply = ReplyBody(packet);
  if (!Echoes(reply, request.Header()) || reply.size() < reply_size) return Outcome::kBadReply;
  return Outcome::kReply;
}

int32_t Field(const CPacket& packet, size_t offset) {
  return static_cast<int32_t>(LoadLe32(ReplyBody(packet), offset));
}

}  // namespace

int EfsStat(CPacket& packet, std::string_view path, int32_t& error, int32_t& mode, int32_t& size) {
  const auto ansi = AnsiPath(path);
  if (!ansi) return 0;
  const Outcome outcome = Exchange(packet, EfsRequest(kSubsystem, kStat).Path(*ansi), 8);
  if (outcome == Outcome::kNoReply) return FailedExchange(packet, kOpenFailed);
  if (outcome == Outcome::kBadReply) return Failed(packet);
  error = Field(packet, 4);
  if (error != 0) return Failed(packet);
  if (ReplyBody(packet).size() < 16) return Failed(packet);
  mode = Field(packet, 8);
  size = Field(packet, 12);
  return 1;
}

int EfsOpen(CPacket& packet, std::string_view path, bool for_reading, int file_system,
            int32_t& descriptor) {
  const auto ansi = AnsiPath(path);
  if (!ansi) return 0;
  const uint8_t subsystem = file_system == kAlternateFileSystem ? kAlternateSubsystem : kSubsystem;
  const EfsRequest request = EfsRequest(subsystem, kOpen)
                                 .U32(for_reading ? kReadFlags : kWriteFlags)
                                 .U32(for_reading ? kReadMode : kWriteMode)
                                 .Path(*ansi);
  const Outcome outcome = Exchange(packet, request, 12);
  if (outcome == Outcome::kNoReply) return FailedExchange(packet, kOpenFailed);
  if (outcome == Outcome::kBadReply) return Failed(packet);
  descriptor = Field(packet, 4);
  const int32_t error = Field(packet, 8);
  if ((descriptor == 0 && error == 0) || error == kErrnoNoSuchFile) return 1;
  return Failed(packet);
}

int EfsFstat(CPacket& packet, int32_t descriptor, int32_t& size) {
  const Outcome outcome =
      Exchange(packet, EfsRequest(kSubsystem, kFstat).U32(static_cast<uint32_t>(descriptor)), 16);
  if (outcome == Outcome::kNoReply) return FailedExchange(packet, kOpenFailed);
  if (outcome == Outcome::kBadReply || Field(packet, 4) != 0) return Failed(packet);
  size = Field(packet, 12);
  return 1;
}

int EfsRead(CPacket& packet, int32_t descriptor, uint32_t count, uint32_t offset,
            std::span<uint8_t> buffer, uint32_t& bytes_read) {
  constexpr size_t kDataOffset = 20;
  const EfsRequest request =
      EfsRequest(kSubsystem, kRead).U32(static_cast<uint32_t>(descriptor)).U32(count).U32(offset);
  const Outcome outcome = Exchange(packet, request, kDataOffset);
  if (outcome == Outcome::kNoReply) return FailedExchange(packet, kOpenFailed);
  if (outcome == Outcome::kBadReply) return Failed(packet);
  const int32_t read = Field(packet, 12);
  if (read == -1 || Field(packet, 16) != 0) return Failed(packet);
  const auto data = ReplyBody(packet).subspan(kDataOffset);
  const auto length = static_cast<uint32_t>(read);
  if (read < 0 || length > data.size() || length > count || length > buffer.size()) {
    packet.SetLastError(kTextReplyFailed);
    return Failed(packet);
  }
  std::copy_n(data.begin(), length, buffer.begin());
  bytes_read = length;
  return 1;
}

int EfsWriteSequenceBlock(CPacket& packet, std::span<const uint8_t> data, uint32_t offset,
                          EfsWriteReply* reply) {
  if (data.size() > kMaxWriteBlock) {
    packet.SetLastError(kTextRequestTooLong);
    return FailedExchange(packet, "Write file sequence block operation failed, Since %s");
  }
  const Outcome outcome =
      Exchange(packet, EfsRequest(kSubsystem, kWrite).U32(0).U32(offset).Bytes(data), 20);
  if (outcome == Outcome::kNoReply) {
    return FailedExchange(packet, "Write file sequence block operation failed, Since %s");
  }
  if (outcome == Outcome::kBadReply) return Failed(packet);
  if (reply != nullptr) {
    *reply = {Field(packet, 4), Field(packet, 8), Field(packet, 12), Field(packet, 16)};
  }
  return Field(packet, 16) == 0 ? 1 : Failed(packet);
}

int EfsClose(CPacket& packet) {
  const Outcome outcome = Exchange(packet, EfsRequest(kSubsystem, kClose).U32(0), 8);
  if (outcome == Outcome::kNoReply) {
    return FailedExchange(packet, "close file operation failed, Since %s");
  }
  if (outcome == Outcome::kBadReply || Field(packet, 4) != 0) return Failed(packet);
  return 1;
}

int EfsGetItem(CPacket& packet, std::string_view path, uint32_t max_length, uint16_t sequence,
               std::span<uint8_t> buffer, uint32_t& length) {
  constexpr size_t kDataOffset = 14;
  const auto ansi = AnsiPath(path);
  if (!ansi) return 0;
  const EfsRequest request = EfsRequest(kSubsystem, kGetItem)
                                 .U32(max_length)
                                 .U32(static_cast<uint32_t>(ansi->size() + 1))
                                 .U16(sequence)
                                 .Path(*ansi);
  const Outcome outcome = Exchange(packet, request, kDataOffset);
  if (outcome == Outcome::kNoReply) return FailedExchange(packet, kOpenFailed);
  if (outcome == Outcome::kBadReply) return Failed(packet);
  const int32_t data_length = Field(packet, 4);
  if (Field(packet, 8) != 0 || data_length == -1) return Failed(packet);
  const auto data = ReplyBody(packet).subspan(kDataOffset);
  const auto count = static_cast<uint32_t>(data_length);
  if (data_length < 0 || count > data.size() || count > max_length || count > buffer.size()) {
    packet.SetLastError(kTextReplyFailed);
    return Failed(packet);
  }
  std::copy_n(data.begin(), count, buffer.begin());
  length = count;
  return 1;
}

int EfsPutItem(CPacket& packet, std::span<const uint8_t> data, uint16_t value,
               std::string_view path) {
  const auto ansi = AnsiPath(path);
  if (!ansi) return 0;
  const EfsRequest request = EfsRequest(kSubsystem, kPutItem)
                                 .U32(static_cast<uint32_t>(data.size()))
                                 .U32(kPutItemConstant)
                                 .U16(value)
                                 .Bytes(data)
                                 .Path(*ansi);
  const Outcome outcome = Exchange(packet, request, 10);
  if (outcome == Outcome::kNoReply) return FailedExchange(packet, kOpenFailed);
  if (outcome == Outcome::kBadReply || Field(packet, 6) != 0) return Failed(packet);
  return 1;
}

}  // namespace tandor
