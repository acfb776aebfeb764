#include "device/efs2_commands.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "device/diag_codec.h"
#include "device/raw_exchange.h"
#include "device/reply_body.h"
#include "platform/byte_order.h"
#include "platform/code_page.h"
#include "platform/text_format.h"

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

constexpr int kAttempts = 1;
constexpr uint32_t kTimeoutMs = 2000;
constexpr std::string_view kOpenFailed = "open file operation failed, Since %s";
constexpr std::string_view kWriteFailed = "Write file sequence block operation failed, Since %s";
constexpr std::string_view kCloseFailed = "close file operation failed, Since %s";

// Reply fields after the subsystem header, by command.
constexpr size_t kStatErrno = 4;
constexpr size_t kStatMode = 8;
constexpr size_t kStatSize = 12;
constexpr size_t kOpenDescriptor = 4;
constexpr size_t kOpenErrno = 8;
constexpr size_t kFstatErrno = 4;
constexpr size_t kFstatSize = 12;
constexpr size_t kReadBytes = 12;
constexpr size_t kReadErrno = 16;
constexpr size_t kReadData = 20;
constexpr size_t kWriteDescriptor = 4;
constexpr size_t kWriteOffset = 8;
constexpr size_t kWriteBytes = 12;
constexpr size_t kWriteErrno = 16;
constexpr size_t kCloseErrno = 4;
constexpr size_t kGetItemLength = 4;
constexpr size_t kGetItemErrno = 8;
constexpr size_t kGetItemData = 14;
constexpr size_t kPutItemErrno = 6;

// A request body: the subsystem header, then fields appended in order.
class EfsRequest {
 public:
  EfsRequest(uint8_t subsystem, uint16_t command)
      : bytes_{diag::kSubsystem, subsystem, static_cast<uint8_t>(command),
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

// The path in the ANSI code page, or nothing (and the reason in LastError) when it is too long to
// send.
std::optional<std::string> AnsiPath(CPacket& packet, std::string_view path) {
  std::string ansi = Utf8ToAnsi(path);
  if (ansi.size() <= kMaxPathBytes) return ansi;
  packet.SetLastError(Format("the EFS path is longer than %d bytes: %s",
                             static_cast<int>(kMaxPathBytes), std::string(path).c_str()));
  return std::nullopt;
}

int Failed(CPacket& packet) {
  packet.SetMode(PacketMode::kDiag);
  return 0;
}

int FailedExchange(CPacket& packet, std::string_view message_template) {
  packet.WrapLastError(message_template);
  return Failed(packet);
}

// A reply that came and was refused: `message_template` around `reason`.
int Refused(CPacket& packet, std::string_view message_template, std::string_view reason) {
  RefuseWith(packet, message_template, reason);
  return Failed(packet);
}

int RefusedByErrno(CPacket& packet, std::string_view message_template, int32_t error) {
  return Refused(packet, message_template, EfsErrnoText(error));
}

// Sends the request. true when a reply came that echoes the header and holds at least
// `reply_size` bytes; false leaves the reason (no reply, or a bad one) in LastError.
bool Exchange(CPacket& packet, const EfsRequest& request, size_t reply_size) {
  if (RawExchange(packet, request.Body(), kAttempts, kTimeoutMs) != 1) return false;
  const auto reply = ReplyBody(packet);
  if (!Echoes(reply, request.Header())) {
    packet.SetLastError(kTextNotTheEcho);
    return false;
  }
  if (reply.size() < reply_size) {
    packet.SetLastError(kTextReplyFailed);
    return false;
  }
  return true;
}

int32_t Field(const CPacket& packet, size_t offset) {
  return static_cast<int32_t>(LoadLe32(ReplyBody(packet), offset));
}

}  // namespace

std::string EfsErrnoText(int32_t error) {
  const char* meaning = "unknown error";
  switch (error) {
    case 1:
      meaning = "Operation not permitted";
      break;
    case 2:
      meaning = "No such file or directory";
      break;
    case 5:
      meaning = "I/O error";
      break;
    case 9:
      meaning = "Bad file descriptor";
      break;
    case 12:
      meaning = "Out of memory";
      break;
    case 13:
      meaning = "Permission denied";
      break;
    case 16:
      meaning = "Device or resource busy";
      break;
    case 17:
      meaning = "File exists";
      break;
    case 18:
      meaning = "Cross-device link";
      break;
    case 19:
      meaning = "No such device";
      break;
    case 20:
      meaning = "Not a directory";
      break;
    case 21:
      meaning = "Is a directory";
      break;
    case 22:
      meaning = "Invalid argument";
      break;
    case 24:
      meaning = "Too many open files";
      break;
    case 27:
      meaning = "File too large";
      break;
    case 28:
      meaning = "No space left on device";
      break;
    case 36:
      meaning = "File name too long";
      break;
    case 39:
      meaning = "Directory not empty";
      break;
    default:
      break;
  }
  return Format("EFS errno %d (%s)", static_cast<int>(error), meaning);
}

int EfsStat(CPacket& packet, std::string_view path, int32_t& error, int32_t& mode, int32_t& size) {
  const auto ansi = AnsiPath(packet, path);
  if (!ansi) return FailWith(packet, kOpenFailed);
  if (!Exchange(packet, EfsRequest(kSubsystem, kStat).Path(*ansi), kStatMode)) {
    return FailedExchange(packet, kOpenFailed);
  }
  error = Field(packet, kStatErrno);
  if (error != 0) return RefusedByErrno(packet, kOpenFailed, error);
  if (ReplyBody(packet).size() < kStatSize + 4)
    return Refused(packet, kOpenFailed, kTextReplyFailed);
  mode = Field(packet, kStatMode);
  size = Field(packet, kStatSize);
  return 1;
}

int EfsOpen(CPacket& packet, std::string_view path, bool for_reading, int file_system,
            int32_t& descriptor) {
  const auto ansi = AnsiPath(packet, path);
  if (!ansi) return FailWith(packet, kOpenFailed);
  const uint8_t subsystem = file_system == kAlternateFileSystem ? kAlternateSubsystem : kSubsystem;
  const EfsRequest request = EfsRequest(subsystem, kOpen)
                                 .U32(for_reading ? kReadFlags : kWriteFlags)
                                 .U32(for_reading ? kReadMode : kWriteMode)
                                 .Path(*ansi);
  if (!Exchange(packet, request, kOpenErrno + 4)) return FailedExchange(packet, kOpenFailed);
  descriptor = Field(packet, kOpenDescriptor);
  const int32_t error = Field(packet, kOpenErrno);
  if ((descriptor == 0 && error == 0) || error == kErrnoNoSuchFile) return 1;
  if (error != 0) return RefusedByErrno(packet, kOpenFailed, error);
  return Refused(packet, kOpenFailed,
                 Format("the Phone opened descriptor %d, not 0", static_cast<int>(descriptor)));
}

int EfsFstat(CPacket& packet, int32_t descriptor, int32_t& size) {
  if (!Exchange(packet, EfsRequest(kSubsystem, kFstat).U32(static_cast<uint32_t>(descriptor)),
                kFstatSize + 4)) {
    return FailedExchange(packet, kOpenFailed);
  }
  const int32_t error = Field(packet, kFstatErrno);
  if (error != 0) return RefusedByErrno(packet, kOpenFailed, error);
  size = Field(packet, kFstatSize);
  return 1;
}

int EfsRead(CPacket& packet, int32_t descriptor, uint32_t count, uint32_t offset,
            std::span<uint8_t> buffer, uint32_t& bytes_read) {
  const EfsRequest request =
      EfsRequest(kSubsystem, kRead).U32(static_cast<uint32_t>(descriptor)).U32(count).U32(offset);
  if (!Exchange(packet, request, kReadData)) return FailedExchange(packet, kOpenFailed);
  const int32_t read = Field(packet, kReadBytes);
  const int32_t error = Field(packet, kReadErrno);
  if (error != 0) return RefusedByErrno(packet, kOpenFailed, error);
  const auto data = ReplyBody(packet).subspan(kReadData);
  const auto length = static_cast<uint32_t>(read);
  if (read < 0 || length > data.size() || length > count || length > buffer.size()) {
    return Refused(packet, kOpenFailed, kTextReplyFailed);
  }
  std::copy_n(data.begin(), length, buffer.begin());
  bytes_read = length;
  return 1;
}

int EfsWriteSequenceBlock(CPacket& packet, std::span<const uint8_t> data, uint32_t offset,
                          EfsWriteReply* reply) {
  if (data.size() > kMaxWriteBlock) {
    packet.SetLastError(kTextRequestTooLong);
    return FailedExchange(packet, kWriteFailed);
  }
  if (!Exchange(packet, EfsRequest(kSubsystem, kWrite).U32(0).U32(offset).Bytes(data),
                kWriteErrno + 4)) {
    return FailedExchange(packet, kWriteFailed);
  }
  if (reply != nullptr) {
    *reply = {Field(packet, kWriteDescriptor), Field(packet, kWriteOffset),
              Field(packet, kWriteBytes), Field(packet, kWriteErrno)};
  }
  const int32_t error = Field(packet, kWriteErrno);
  return error == 0 ? 1 : RefusedByErrno(packet, kWriteFailed, error);
}

int EfsClose(CPacket& packet) {
  if (!Exchange(packet, EfsRequest(kSubsystem, kClose).U32(0), kCloseErrno + 4)) {
    return FailedExchange(packet, kCloseFailed);
  }
  const int32_t error = Field(packet, kCloseErrno);
  return error == 0 ? 1 : RefusedByErrno(packet, kCloseFailed, error);
}

int EfsGetItem(CPacket& packet, std::string_view path, uint32_t max_length, uint16_t sequence,
               std::span<uint8_t> buffer, uint32_t& length) {
  const auto ansi = AnsiPath(packet, path);
  if (!ansi) return FailWith(packet, kOpenFailed);
  const EfsRequest request = EfsRequest(kSubsystem, kGetItem)
                                 .U32(max_length)
                                 .U32(static_cast<uint32_t>(ansi->size() + 1))
                                 .U16(sequence)
                                 .Path(*ansi);
  if (!Exchange(packet, request, kGetItemData)) return FailedExchange(packet, kOpenFailed);
  const int32_t data_length = Field(packet, kGetItemLength);
  const int32_t error = Field(packet, kGetItemErrno);
  if (error != 0) return RefusedByErrno(packet, kOpenFailed, error);
  const auto data = ReplyBody(packet).subspan(kGetItemData);
  const auto count = static_cast<uint32_t>(data_length);
  if (data_length < 0 || count > data.size() || count > max_length || count > buffer.size()) {
    return Refused(packet, kOpenFailed, kTextReplyFailed);
  }
  std::copy_n(data.begin(), count, buffer.begin());
  length = count;
  return 1;
}

int EfsPutItem(CPacket& packet, std::span<const uint8_t> data, uint16_t value,
               std::string_view path) {
  const auto ansi = AnsiPath(packet, path);
  if (!ansi) return FailWith(packet, kOpenFailed);
  const EfsRequest request = EfsRequest(kSubsystem, kPutItem)
                                 .U32(static_cast<uint32_t>(data.size()))
                                 .U32(kPutItemConstant)
                                 .U16(value)
                                 .Bytes(data)
                                 .Path(*ansi);
  if (!Exchange(packet, request, kPutItemErrno + 4)) return FailedExchange(packet, kOpenFailed);
  const int32_t error = Field(packet, kPutItemErrno);
  return error == 0 ? 1 : RefusedByErrno(packet, kOpenFailed, error);
}

}  // namespace tandor
