#include "service/dmss_programmer.h"

#include <algorithm>
#include <array>
#include <mutex>

#include "device/channel_command_table.h"
#include "device/dmss_commands.h"
#include "device/streaming_commands.h"
#include "link/port_discovery.h"
#include "platform/text_format.h"
#include "service/channel_context.h"
#include "service/channel_probe.h"
#include "service/device_waits.h"
#include "service/image_file.h"
#include "service/package_check.h"
#include "service/retry.h"

namespace tandor {
namespace {

// The programmer file carries its load segment as a 16-bit little-endian value at offset 14; it
// is loaded at segment:0000 and started there.
constexpr uint64_t kSegmentOffset = 14;
constexpr size_t kSegmentBytes = 2;
constexpr uint32_t kDmssBlockBytes = 1024;

// Starting the programmer: the fallbacks after a refused go, and the wait for it to answer.
// The go, then twice its extended form, two seconds apart.
constexpr RetryPolicy kGo = {.attempts = 3, .pause_ms = 2000};
constexpr uint32_t kSameLinkPauseMs = 500;
// Waiting for the event instead, on the same link: the programmer answers a hello, asked with a
// short reply time (a starting programmer drops what it is sent).
constexpr EventWait kSameLinkStart = {.bound_ms = kSameLinkPauseMs};
constexpr uint32_t kStartingHelloMs = 200;
// A look for the programmer's port and hello every 200 ms, 100 in all; the go is sent again after
// the first two hellos that found the port but got no answer.
constexpr RetryPolicy kProgrammerPortLook = {
    .attempts = 100, .pause_ms = 200, .pause_after_last = true};
constexpr int kGoResendAttempts = 2;
constexpr uint32_t kGoResendPauseMs = 5000;
// Waiting for the event instead: the programmer's port listed, within the time the passes give
// the port (100 pauses of 200 ms). The passes follow for the hello, as designed.
constexpr EventWait kProgrammerPortListed = {.bound_ms = 100 * 200};

void StartProgrammer(CPacket& packet, uint16_t segment) {
  // A go refused three times shows when the programmer does not answer.
  Retry(packet.clock(), kGo, [&](int attempt) {
    return (attempt == 1 ? DmssGo(packet, segment) : DmssGoExtended(packet, segment)) == 1;
  });
}

// The programmer takes no command before its hello.
int GreetProgrammer(CPacket& packet) {
  RunChannelCommand(packet, channel_command::kDiagStatusPing);
  std::array<uint8_t, CPacket::kHelloAreaSize> identifier{};
  size_t length = 0;
  return StreamingHello(packet, identifier, length);
}

bool ProgrammerStarted(CPacket& packet) {
  std::array<uint8_t, CPacket::kHelloAreaSize> identifier{};
  size_t length = 0;
  return StreamingHelloWithin(packet, kStartingHelloMs, identifier, length) == 1;
}

// After the go the device re-enumerates on the high-speed link: wait for its Diag port to be
// listed again and for the programmer to answer the hello there. The passes end after 100 all
// the same; the no-op afterwards decides.
void AwaitProgrammerPort(const ChannelContext& context, PortRecord& record, uint16_t segment) {
  CPacket& packet = context.packet();
  // The passes the port's wait has used up, as the design's passes would have spent them looking.
  int passes_used = 0;
  if (WaitPolicyOf(context.config()) == WaitPolicy::kAdaptive) {
    context.reporter().Device(record);
    uint32_t waited_ms = 0;
    const bool listed = AwaitEvent(context.clock(), kProgrammerPortListed, waited_ms, [&] {
      return DiagPortAbsent(context.ports(), record.port) == 0;
    });
    // A port that never came has had the passes' whole time: the no-op afterwards decides.
    if (!listed) return;
    passes_used = std::min(static_cast<int>(waited_ms / kProgrammerPortLook.pause_ms),
                           kProgrammerPortLook.attempts - 1);
  }
  RetryPolicy passes = kProgrammerPortLook;
  passes.attempts -= passes_used;
  Retry(context.clock(), passes, [&](int attempt) {
    context.reporter().Device(record);
    if (DiagPortAbsent(context.ports(), record.port) != 0) return false;
    ReopenPort(context, record.port);
    if (GreetProgrammer(packet) == 1) return true;
    if (passes_used + attempt <= kGoResendAttempts) {
      DmssGo(packet, segment);
      context.clock().Pause(kGoResendPauseMs);
    }
    return false;
  });
}

}  // namespace

bool LoadProgrammerDmss(const ChannelContext& context) {
  const DownloadServiceConfig& settings = context.config();
  const std::string path = settings.ITEM_VERSIONFILE_PATH + "\\" + settings.second_programmer;
  if (!PackageFileIntact(context, path)) return false;
  ImageFile file;
  if (!file.Open(path)) return false;
  std::array<uint8_t, kSegmentBytes> segment_bytes{};
  if (file.size() < kSegmentOffset + kSegmentBytes || !file.ReadAt(kSegmentOffset, segment_bytes) ||
      !file.Seek(0)) {
    // Too short to say where it loads: nothing is sent.
    context.Log(Format("%s: %llu bytes, too short to hold the load segment", path.c_str(),
                       static_cast<unsigned long long>(file.size())));
    return false;
  }
  const auto segment = static_cast<uint16_t>(segment_bytes[0] | segment_bytes[1] << 8);
  context.state().dmss_start_segment = segment;
  const uint32_t base = uint32_t{segment} << 16;

  CPacket& packet = context.packet();
  BlockReader blocks(file, kFileReadPieceBytes);
  while (blocks.offset() < file.size()) {
    const uint32_t address = base + static_cast<uint32_t>(blocks.offset());
    const std::span<const uint8_t> block = blocks.Next(kDmssBlockBytes);
    if (block.empty()) return false;
    if (DmssWriteBlock(packet, block, address, static_cast<uint16_t>(block.size())) != 1) {
      return false;
    }
  }
  return true;
}

bool JumpToProgrammer(const ChannelContext& context, PortRecord& record) {
  CPacket& packet = context.packet();
  RunChannelCommand(packet, channel_command::kDiagStatusPing);
  {
    // Only one device of the service is between go and hello at a time: all of them re-enumerate
    // on the same USB host.
    std::lock_guard starting(context.ProgrammerStartLock());
    const uint16_t segment = context.state().dmss_start_segment;
    StartProgrammer(packet, segment);
    if (context.config().ITEM_HSUSB == 0) {
      // On the same link the programmer is greeted where it starts, as after a re-enumeration:
      // without the hello it refuses the security mode that follows. Whether it answers is the
      // no-op's to tell.
      if (WaitPolicyOf(context.config()) == WaitPolicy::kDesign) {
        context.clock().Pause(kSameLinkPauseMs);
        GreetProgrammer(packet);
      } else if (!AwaitEvent(context.clock(), kSameLinkStart,
                             [&] { return ProgrammerStarted(packet); })) {
        GreetProgrammer(packet);
      }
    } else {
      AwaitProgrammerPort(context, record, segment);
    }
  }
  if (RunChannelCommand(packet, channel_command::kStreamingNop) == 1) return true;
  context.ErrorKey("ID_ERROR_PORTERR");
  return false;
}

}  // namespace tandor
