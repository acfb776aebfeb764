/*
 * Dispatches DIAG request bodies by their first byte. Identity and status queries answer straight
 * from DeviceState, and NV reads and writes follow the item's access kind and the fault plan. Mode
 * changes and the downloader switch reply first, then ask DeviceIo for a phase and a reboot. 0x4B
 * requests go to the EFS2 handler, a call-manager answer or the vendor handler. The nv_written_
 * flag, cleared by Reset, makes the nv-restore phase fire once per boot.
 */
#include "diag_handler.h"

#include <algorithm>

#include "platform/text_format.h"

namespace tandor::sim {
namespace {

constexpr uint8_t kEsn = 0x01;
constexpr uint8_t kStatus = 0x0C;
constexpr uint8_t kBadCommand = 0x13;
constexpr uint8_t kBadLength = 0x15;
constexpr uint8_t kNvRead = 0x26;
constexpr uint8_t kNvWrite = 0x27;
constexpr uint8_t kModeChange = 0x29;
constexpr uint8_t kVersions = 0x39;
constexpr uint8_t kToDownloader = 0x3A;
constexpr uint8_t kSpc = 0x41;
constexpr uint8_t kSubsystem = 0x4B;

constexpr uint8_t kEfs2Subsystem = 0x13;
constexpr uint8_t kEfs2AlternateSubsystem = 0x3E;
constexpr uint8_t kCallManagerSubsystem = 0x04;

// NV request and reply: code, item (16-bit), 128 data bytes, status (16-bit).
constexpr size_t kNvPacketSize = 1 + 2 + kNvItemSize + 2;
constexpr uint16_t kNvDone = 0;
constexpr uint16_t kNvFailed = 4;
constexpr uint16_t kNvInactive = 5;
constexpr uint16_t kNvReadOnly = 7;

constexpr uint16_t kModeOffline = 1;
constexpr uint16_t kModeReset = 2;

// The version reply: nine 30-byte strings, then a 12-byte date and a 9-byte time, each followed
// by a zero byte; with the code this makes a frame of over 290 bytes, the layout with all nine.
constexpr size_t kVersionTextBytes = 30;
constexpr size_t kDateBytes = 12;
constexpr size_t kTimeBytes = 9;

// With 128 data bytes the reply is kNvPacketSize, 133 bytes: code, little-endian item id, data and
// little-endian status.
Bytes NvReply(uint8_t code, uint16_t id, std::span<const uint8_t> data, uint16_t status) {
  Bytes reply{code};
  PutLe(reply, id, 2);
  PutBytes(reply, data);
  PutLe(reply, status, 2);
  return reply;
}

}  // namespace

void DiagHandler::Handle(std::span<const uint8_t> request) {
  if (request.empty()) return;
  switch (request[0]) {
    case kEsn: {
      Bytes reply{kEsn};
      // Five bytes: the code, then the 32-bit ESN, little-endian.
      PutLe(reply, state_.esn, 4);
      io_.Reply(reply);
      return;
    }
    case kStatus: {
      Bytes reply{kStatus};
      PutLe(reply, 0, 4);
      io_.Reply(reply);
      return;
    }
    case kNvRead:
      return NvRead(request);
    case kNvWrite:
      return NvWrite(request);
    case kModeChange: {
      // The mode is the 16-bit value at bytes 1–2, and a shorter body gets the bad-command reply.
      // The reply echoes those three bytes, and only mode 1 (an event) and mode 2 (a reboot to
      // normal) do more.
      const auto mode = ReadLe(request, 1, 2);
      if (!mode) return BadCommand(request);
      io_.Reply(Bytes(request.begin(), request.begin() + 3));
      if (*mode == kModeOffline) io_.Event("offline");
      if (*mode == kModeReset) {
        io_.EnterPhase("reset");
        io_.Reboot(DeviceMode::kNormal, state_.timing.reset_leave_ms,
                   state_.timing.reset_return_ms);
      }
      return;
    }
    case kVersions:
      if (!state_.supports_version_query) return BadCommand(request);
      // With nine version slots the reply is 1 + 9 × 31 + 13 + 10 = 303 bytes.
      io_.Reply(VersionReply());
      return;
    case kToDownloader:
      io_.Reply(Bytes{kToDownloader});
      io_.EnterPhase("switch-to-downloader");
      io_.Reboot(DeviceMode::kBootDownloader, state_.timing.switch_leave_ms,
                 state_.timing.switch_return_ms);
      return;
    case kSpc: {
      // Everything after the code is compared as text with the stored code, so six ASCII '0' bytes
      // match the default "000000". The reply byte is 1 on a match and 0 otherwise.
      const std::string digits(request.begin() + 1, request.end());
      io_.Reply(Bytes{kSpc, static_cast<uint8_t>(digits == state_.spc ? 1 : 0)});
      return;
    }
    case kSubsystem:
      return Subsystem(request);
    default:
      return BadCommand(request);
  }
}

void DiagHandler::NvRead(std::span<const uint8_t> request) {
  // Demanding exactly 133 bytes also guarantees the item id read below is present.
  if (request.size() != kNvPacketSize) return ErrorReply(kBadLength, request);
  const auto id = static_cast<uint16_t>(*ReadLe(request, 1, 2));
  const NvItem* item = state_.FindNv(id);
  if (item != nullptr && item->access == NvAccess::kSilent) return;  // never answers
  const std::string step = Format("nv-read:%u", id);
  // Missing and inactive items answer alike: 128 zero bytes with status 5. Read-only items read
  // like active ones.
  if (item == nullptr || item->access == NvAccess::kInactive) {
    io_.StepReply(step, NvReply(kNvRead, id, Bytes(kNvItemSize, 0), kNvInactive));
    return;
  }
  io_.StepReply(step, NvReply(kNvRead, id, item->data, kNvDone));
}

void DiagHandler::NvWrite(std::span<const uint8_t> request) {
  if (request.size() != kNvPacketSize) return ErrorReply(kBadLength, request);
  const auto id = static_cast<uint16_t>(*ReadLe(request, 1, 2));
  const auto data = request.subspan(3, kNvItemSize);
  // The firmware writes NV items only when a restore puts saved data back.
  if (!nv_written_) io_.EnterPhase("nv-restore");
  // The phase is entered before the access checks, so a refused, read-only or silent write still
  // counts as the first of this boot.
  nv_written_ = true;
  const NvItem* item = state_.FindNv(id);
  if (item != nullptr && item->access == NvAccess::kSilent) return;
  uint16_t status = kNvDone;
  // Read-only answers status 7 and a refuse_nv_write fault on this id answers 4, neither storing
  // anything. Otherwise the item is stored as active, so a missing or inactive item becomes
  // readable. The reply echoes the sent data whatever the status.
  if (item != nullptr && item->access == NvAccess::kReadOnly) {
    status = kNvReadOnly;
  } else if (faults_.refuse_nv_write == id) {
    status = kNvFailed;
  } else {
    state_.nv_items[id] = NvItem{Bytes(data.begin(), data.end()), NvAccess::kActive};
  }
  io_.StepReply(Format("nv-write:%u", id), NvReply(kNvWrite, id, data, status));
}

Bytes DiagHandler::VersionReply() const {
  Bytes reply{kVersions};
  for (const std::string& text : state_.versions) {
    PutFixedText(reply, text, kVersionTextBytes);
    reply.push_back(0);
  }
  PutFixedText(reply, state_.build_date, kDateBytes);
  reply.push_back(0);
  PutFixedText(reply, state_.build_time, kTimeBytes);
  reply.push_back(0);
  return reply;
}

void DiagHandler::Subsystem(std::span<const uint8_t> request) {
  // Four bytes hold the code, subsystem id and 16-bit command that the subsystem replies start
  // with.
  if (request.size() < 4) return BadCommand(request);
  const uint8_t subsystem = request[1];
  std::optional<Bytes> reply;
  if (subsystem == kEfs2Subsystem || subsystem == kEfs2AlternateSubsystem) {
    reply = efs2_.Handle(request);
  } else if (subsystem == kCallManagerSubsystem && request[2] == 0x0E && request[3] == 0) {
    // Call manager state query: status 0 once the device is ready for the downloader switch.
    reply = Bytes(request.begin(), request.begin() + 4);
    PutLe(*reply, 0, 2);
  } else {
    reply = vendor_.Handle(request);
  }
  if (!reply) return BadCommand(request);
  io_.Reply(*reply);
}

void DiagHandler::BadCommand(std::span<const uint8_t> request) {
  ErrorReply(kBadCommand, request);
}

// At most 16 request bytes are echoed, so a 20-byte request gives a 17-byte reply.
void DiagHandler::ErrorReply(uint8_t code, std::span<const uint8_t> request) {
  Bytes reply{code};
  // The error reply carries the start of the offending request.
  reply.insert(reply.end(), request.begin(),
               request.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(request.size(), 16)));
  io_.Reply(reply);
}

}  // namespace tandor::sim
