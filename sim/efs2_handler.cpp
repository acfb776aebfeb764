/*
 * Serves EFS2 subsystem requests against DeviceState's efs_files, returning a reply body, or
 * nothing when the request cannot be parsed. At most one file is open at a time: Open stores its
 * path in open_path_ and returns descriptor 0. Fstat, Read and Write act only on descriptor 0
 * while that path still exists, until Close clears it. Stat, GetItem and PutItem work by path and
 * ignore the open file. Failures carry 0xFFFFFFFF and an errno.
 */
#include "efs2_handler.h"

#include <algorithm>

namespace tandor::sim {
namespace {

// Subsystem commands.
constexpr uint16_t kOpen = 0x0002;
constexpr uint16_t kClose = 0x0003;
constexpr uint16_t kRead = 0x0004;
constexpr uint16_t kWrite = 0x0005;
constexpr uint16_t kStat = 0x000F;
constexpr uint16_t kFstat = 0x0011;
constexpr uint16_t kPutItem = 0x0026;
constexpr uint16_t kGetItem = 0x0027;

// errno values the device reports.
constexpr uint32_t kNoError = 0;
constexpr uint32_t kNoSuchFile = 2;
constexpr uint32_t kBadDescriptor = 9;
constexpr uint32_t kInvalid = 22;

constexpr uint32_t kModeRegular = 0x8000 | 0x1B6;  // regular file, rw-rw-rw-
constexpr uint32_t kModeItem = 0xE000 | 0x1B6;     // item file
constexpr uint32_t kOpenWriteFlags = 0x241;        // write-only, create, truncate
constexpr uint32_t kMaxReadBytes = 512;            // keeps a read reply inside one 1024-byte read
constexpr uint32_t kFailed = 0xFFFFFFFF;

Bytes Header(std::span<const uint8_t> request) {
  return Bytes(request.begin(), request.begin() + 4);
}

}  // namespace

std::optional<Bytes> Efs2Handler::Handle(std::span<const uint8_t> request) {
  const auto command = ReadLe(request, 2, 2);
  if (!command) return std::nullopt;
  switch (*command) {
    case kStat:
      return Stat(request, 4);
    case kOpen:
      return Open(request);
    case kFstat: {
      if (request.size() < 8) return std::nullopt;
      Bytes reply = Header(request);
      // Only descriptor 0 with an existing open file is stated. Otherwise errno 9 and 24 zero
      // bytes give the same 28-byte body as StatFields.
      EfsFile* file = ReadLe(request, 4, 4) == 0u ? OpenFile() : nullptr;
      if (file == nullptr) {
        PutLe(reply, kBadDescriptor, 4);
        PutLe(reply, 0, 4 * 6);
        return reply;
      }
      PutBytes(reply, StatFields(file));
      return reply;
    }
    case kRead:
      return Read(request);
    case kWrite:
      return Write(request);
    case kClose: {
      if (request.size() < 8) return std::nullopt;
      Bytes reply = Header(request);
      // Without an open file the answer is errno 9. The request's descriptor is not checked, and
      // the open path is cleared either way.
      PutLe(reply, open_path_ ? kNoError : kBadDescriptor, 4);
      open_path_.reset();
      return reply;
    }
    case kGetItem:
      return GetItem(request);
    case kPutItem:
      return PutItem(request);
    default:
      return std::nullopt;
  }
}

// Null when nothing is open or the open path has since left efs_files, for example after
// WipeCalibration cleared them.
EfsFile* Efs2Handler::OpenFile() {
  if (!open_path_) return nullptr;
  const auto it = state_.efs_files.find(*open_path_);
  return it == state_.efs_files.end() ? nullptr : &it->second;
}

// errno, mode, size, link count, access, modification and creation time.
Bytes Efs2Handler::StatFields(const EfsFile* file) const {
  Bytes fields;
  // A missing file gets errno 2 with mode, size and link count 0, and an existing one gets link
  // count 1. All three times are always 0. A 10-byte item file reports mode 0xE1B6 and size 10.
  if (file == nullptr) {
    PutLe(fields, kNoSuchFile, 4);
    PutLe(fields, 0, 4);
    PutLe(fields, 0, 4);
  } else {
    PutLe(fields, kNoError, 4);
    PutLe(fields, file->kind == EfsKind::kItem ? kModeItem : kModeRegular, 4);
    PutLe(fields, static_cast<uint32_t>(file->data.size()), 4);
  }
  PutLe(fields, file == nullptr ? 0 : 1, 4);
  PutLe(fields, 0, 4 * 3);
  return fields;
}

std::optional<Bytes> Efs2Handler::Stat(std::span<const uint8_t> request, size_t path_offset) {
  const auto path = ReadCString(request, path_offset);
  if (!path) return std::nullopt;
  const auto it = state_.efs_files.find(*path);
  Bytes reply = Header(request);
  PutBytes(reply, StatFields(it == state_.efs_files.end() ? nullptr : &it->second));
  return reply;
}

std::optional<Bytes> Efs2Handler::Open(std::span<const uint8_t> request) {
  const auto flags = ReadLe(request, 4, 4);
  // Flags sit at byte 4 and the path at byte 12; bytes 8–11 are not read.
  const auto path = ReadCString(request, 12);
  if (!flags || !path || path->empty()) return std::nullopt;
  Bytes reply = Header(request);
  // Only these exact flags create a file, replacing anything at that path with an empty regular
  // file. Any other flags open an existing file and fail with errno 2 when it is missing.
  if (*flags == kOpenWriteFlags) {
    state_.efs_files[*path] = EfsFile{EfsKind::kRegular, {}};
  } else if (!state_.efs_files.contains(*path)) {
    PutLe(reply, kFailed, 4);
    PutLe(reply, kNoSuchFile, 4);
    return reply;
  }
  // A successful open replaces the previously open path.
  open_path_ = *path;
  PutLe(reply, 0, 4);
  PutLe(reply, kNoError, 4);
  return reply;
}

std::optional<Bytes> Efs2Handler::Read(std::span<const uint8_t> request) {
  const auto descriptor = ReadLe(request, 4, 4);
  const auto count = ReadLe(request, 8, 4);
  const auto offset = ReadLe(request, 12, 4);
  if (!descriptor || !count || !offset) return std::nullopt;
  Bytes reply = Header(request);
  PutLe(reply, *descriptor, 4);
  PutLe(reply, *offset, 4);
  const EfsFile* file = *descriptor == 0 ? OpenFile() : nullptr;
  if (file == nullptr) {
    PutLe(reply, kFailed, 4);
    PutLe(reply, kBadDescriptor, 4);
    return reply;
  }
  // An offset past the end reads zero bytes. For a 1300-byte file and a 1024-byte request, offset
  // 0 yields 512 bytes and offset 1024 yields 276.
  const size_t start = std::min<size_t>(*offset, file->data.size());
  const size_t taken = std::min<size_t>({*count, kMaxReadBytes, file->data.size() - start});
  PutLe(reply, static_cast<uint32_t>(taken), 4);
  PutLe(reply, kNoError, 4);
  reply.insert(reply.end(), file->data.begin() + static_cast<std::ptrdiff_t>(start),
               file->data.begin() + static_cast<std::ptrdiff_t>(start + taken));
  return reply;
}

std::optional<Bytes> Efs2Handler::Write(std::span<const uint8_t> request) {
  const auto descriptor = ReadLe(request, 4, 4);
  const auto offset = ReadLe(request, 8, 4);
  if (!descriptor || !offset) return std::nullopt;
  const auto data = request.subspan(12);
  Bytes reply = Header(request);
  PutLe(reply, *descriptor, 4);
  PutLe(reply, *offset, 4);
  EfsFile* file = *descriptor == 0 ? OpenFile() : nullptr;
  // A sequence block lands at its offset; a gap before it would be a host fault, so refuse it
  // rather than invent bytes.
  if (file == nullptr || *offset > file->data.size()) {
    PutLe(reply, kFailed, 4);
    PutLe(reply, file == nullptr ? kBadDescriptor : kInvalid, 4);
    return reply;
  }
  // An offset equal to the size appends; a smaller one overwrites, growing the file when needed.
  // For example, 300 bytes at offset 512 of a 512-byte file leave 812 bytes. The file's kind is
  // kept.
  const size_t end = static_cast<size_t>(*offset) + data.size();
  if (file->data.size() < end) file->data.resize(end);
  std::ranges::copy(data, file->data.begin() + *offset);
  PutLe(reply, static_cast<uint32_t>(data.size()), 4);
  PutLe(reply, kNoError, 4);
  return reply;
}

std::optional<Bytes> Efs2Handler::GetItem(std::span<const uint8_t> request) {
  const auto max_length = ReadLe(request, 4, 4);
  // Bytes 8–11 are not read; the sequence number is echoed in every reply.
  const auto sequence = ReadLe(request, 12, 2);
  const auto path = ReadCString(request, 14);
  if (!max_length || !sequence || !path) return std::nullopt;
  Bytes reply = Header(request);
  const auto it = state_.efs_files.find(*path);
  // A missing path fails with errno 2. A regular file, or data longer than the caller's maximum,
  // fails with errno 22.
  if (it == state_.efs_files.end() || it->second.kind != EfsKind::kItem ||
      it->second.data.size() > *max_length) {
    PutLe(reply, kFailed, 4);
    PutLe(reply, it == state_.efs_files.end() ? kNoSuchFile : kInvalid, 4);
    PutLe(reply, *sequence, 2);
    return reply;
  }
  PutLe(reply, static_cast<uint32_t>(it->second.data.size()), 4);
  PutLe(reply, kNoError, 4);
  PutLe(reply, *sequence, 2);
  PutBytes(reply, it->second.data);
  return reply;
}

std::optional<Bytes> Efs2Handler::PutItem(std::span<const uint8_t> request) {
  const auto length = ReadLe(request, 4, 4);
  // The data starts at byte 14 and the path follows it, so the declared length must fit inside the
  // request. Bytes 8–13 are not read.
  if (!length || request.size() < 14 || request.size() - 14 < *length) return std::nullopt;
  const auto path = ReadCString(request, 14 + *length);
  if (!path || path->empty()) return std::nullopt;
  const auto data = request.subspan(14, *length);
  state_.efs_files[*path] = EfsFile{EfsKind::kItem, Bytes(data.begin(), data.end())};
  Bytes reply = Header(request);
  PutLe(reply, 0, 2);  // sequence number
  PutLe(reply, kNoError, 4);
  return reply;
}

}  // namespace tandor::sim
