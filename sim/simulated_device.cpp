/*
 * One simulated device whose every public entry takes mutex_ and usually calls Advance first,
 * firing the scheduled events that are due on its microsecond timeline. Host writes are cut into
 * pieces and routed by mode to the diag, DMSS, Sahara or streaming handler. The handlers answer
 * through Reply, StepReply and SendRaw, which Queue bytes with a due time taken from latency,
 * reply delay and link transfer time. Each port the device shows gets a new epoch_, so host calls
 * carrying an older epoch are refused. Faults from the FaultPlan switch on as phases are entered
 * or as bytes in a phase are counted.
 */
#include "simulated_device.h"

#include <algorithm>
#include <cmath>

#include "platform/text_format.h"

namespace tandor::sim {
namespace {

// Host writes are taken in pieces of this size, so that a disconnect can land inside an image.
constexpr size_t kReceivePieceBytes = 4096;
constexpr uint64_t kUsPerMs = 1000;
// How long the second piece of a split reply follows the first.
constexpr uint64_t kSplitReplyGapUs = 2 * kUsPerMs;

}  // namespace

SimulatedDevice::SimulatedDevice(Clock& clock, DeviceState state, SimulationOptions options)
    : clock_(clock),
      state_(std::move(state)),
      options_(std::move(options)),
      diag_(state_, *this, options_.faults),
      dmss_(state_, *this, options_.faults),
      sahara_(state_, *this),
      streaming_(state_, *this, options_.faults) {
  // Seeded here so the first Now measures from construction.
  last_tick_ = clock_.TickCount();
  // A state saved while rebooting starts in normal mode.
  const DeviceMode start =
      state_.mode == DeviceMode::kRebooting ? DeviceMode::kNormal : state_.mode;
  // The starting mode is kept for the first Plug; meanwhile the device shows no port and reads as
  // rebooting.
  if (options_.start_unplugged) {
    plugged_ = false;
    first_plug_mode_ = start;
    state_.mode = DeviceMode::kRebooting;
    EnterPhase("unplugged");
  } else {
    EnterMode(start);
  }
}

void SimulatedDevice::Unplug() {
  std::lock_guard lock(mutex_);
  // Advancing first lets events that were due before the unplug fire in their proper order.
  Advance();
  if (!plugged_) return;
  plugged_ = false;
  NoteFlashOutcome();
  // Pending returns are dropped, so a device unplugged in mid-reboot does not reappear on its own.
  events_.clear();
  reboot_pending_ = false;
  starting_ = false;
  Event("unplugged");
  LeaveBus("unplugged");
}

void SimulatedDevice::Plug() {
  std::lock_guard lock(mutex_);
  Advance();
  if (plugged_) return;
  plugged_ = true;
  // The first plug after --absent uses the kept starting mode; later plugs use PowerUpMode.
  const DeviceMode mode = first_plug_mode_.value_or(PowerUpMode());
  first_plug_mode_.reset();
  Event("plugged in");
  Schedule(now_us_ + ScaledUs(state_.timing.plug_return_ms), [this, mode] { EnterMode(mode); });
}

bool SimulatedDevice::plugged() {
  std::lock_guard lock(mutex_);
  return plugged_;
}

DeviceMode SimulatedDevice::PowerUpMode() const {
  // A single partition with complete false sends the device into the boot downloader on power-up.
  const bool half_written = std::ranges::any_of(
      state_.partitions, [](const auto& entry) { return !entry.second.complete; });
  return half_written ? DeviceMode::kBootDownloader : DeviceMode::kNormal;
}

uint64_t SimulatedDevice::Now() {
  const uint32_t tick = clock_.TickCount();
  // Only whole elapsed milliseconds are added here; HostWait may already have pushed now_us_ ahead
  // of the clock.
  now_us_ += uint64_t{ElapsedMs(last_tick_, tick)} * kUsPerMs;
  last_tick_ = tick;
  return now_us_;
}

uint64_t SimulatedDevice::ScaledUs(uint32_t ms) const {
  // 1500 ms at a delay scale of 0.1 rounds to 150 ms, which is 150000 us.
  return static_cast<uint64_t>(std::llround(ms * options_.delay_scale)) * kUsPerMs;
}

void SimulatedDevice::Advance() {
  const uint64_t now = Now();
  // events_ is sorted by due time. An action may schedule or clear events, and any newly due ones
  // run in the same loop.
  while (!events_.empty() && events_.front().due_us <= now) {
    auto action = std::move(events_.front().action);
    events_.pop_front();
    action();
  }
}

bool SimulatedDevice::Connected(uint64_t epoch) const {
  return port_ && port_->epoch == epoch;
}

std::optional<DevicePort> SimulatedDevice::CurrentPort() {
  std::lock_guard lock(mutex_);
  Advance();
  return port_;
}

bool SimulatedDevice::HostOpen(uint64_t epoch) {
  std::lock_guard lock(mutex_);
  Advance();
  if (!Connected(epoch)) return false;
  // While starting_ is set by SwitchInPlace, opening the port sends no hello.
  if (!starting_ && state_.mode == DeviceMode::kBootDownloader &&
      state_.boot_protocol == BootProtocol::kSahara) {
    sahara_.HostOpened();
  }
  return true;
}

size_t SimulatedDevice::HostWrite(uint64_t epoch, std::span<const uint8_t> bytes) {
  std::lock_guard lock(mutex_);
  Advance();
  if (!Connected(epoch)) return 0;
  // The full offered size is observed, even if a short write then takes less.
  Observe({.kind = LinkEvent::Kind::kWrite, .bytes = bytes.size()});
  const size_t acceptable = Acceptable(bytes.size());
  size_t taken = 0;
  // Connected is rechecked because a piece can cut power through CheckDisconnect. The return then
  // counts only the pieces routed before that.
  while (taken < acceptable && Connected(epoch)) {
    const auto piece = bytes.subspan(taken, NextPiece(acceptable - taken));
    phase_bytes_ += piece.size();
    Route(piece);
    taken += piece.size();
    CheckDisconnect();
  }
  return taken;
}

size_t SimulatedDevice::Acceptable(size_t offered) {
  const FaultPlan& faults = options_.faults;
  if (!faults.short_write_block || short_writes_ >= faults.short_write_times ||
      state_.mode != DeviceMode::kProgrammer || starting_ ||
      streaming_.raw_block() != faults.short_write_block) {
    return offered;
  }
  // The first faulted write takes half and later ones take nothing, up to short_write_times. With
  // times 3 and 4096 bytes offered: 2048, 0, 0, then full writes.
  const size_t taken = short_writes_ == 0 ? offered / 2 : 0;
  ++short_writes_;
  Event(Format("fault: short write in %s block %u, %zu of %zu bytes taken",
               faults.short_write_block->partition.c_str(), faults.short_write_block->block, taken,
               offered));
  return taken;
}

size_t SimulatedDevice::NextPiece(size_t remaining) const {
  // Pieces shrink so a disconnect lands exactly on disconnect_after_bytes. With 10000 set and 0 so
  // far: 4096, 4096, 1808, then the cut.
  size_t piece = std::min(kReceivePieceBytes, remaining);
  const FaultPlan& faults = options_.faults;
  if (!disconnect_used_ && faults.disconnect_in == phase_ &&
      phase_bytes_ < faults.disconnect_after_bytes) {
    piece = static_cast<size_t>(
        std::min<uint64_t>(piece, faults.disconnect_after_bytes - phase_bytes_));
  }
  return piece;
}

void SimulatedDevice::Route(std::span<const uint8_t> bytes) {
  // While starting_, bytes count as taken and toward the phase, but no handler sees them.
  if (starting_) return;
  switch (state_.mode) {
    case DeviceMode::kNormal:
      for (uint8_t byte : bytes) {
        RequestDeframer::Frame frame;
        // A frame with a bad CRC is dropped with no reply.
        if (deframer_.Push(byte, frame) && frame.crc_ok) {
          RequestReceived(frame.body);
          diag_.Handle(frame.body);
        }
      }
      return;
    case DeviceMode::kBootDownloader:
      // Sahara gets the raw bytes, without the deframer.
      if (state_.boot_protocol == BootProtocol::kSahara) return sahara_.Receive(bytes);
      for (uint8_t byte : bytes) {
        RequestDeframer::Frame frame;
        if (deframer_.Push(byte, frame) && frame.crc_ok) {
          RequestReceived(frame.body);
          dmss_.Handle(frame.body);
        }
      }
      return;
    case DeviceMode::kProgrammer:
      streaming_.Receive(bytes);
      return;
    case DeviceMode::kRebooting:
      return;
  }
}

size_t SimulatedDevice::HostRead(uint64_t epoch, std::span<uint8_t> buffer) {
  std::lock_guard lock(mutex_);
  Advance();
  if (!Connected(epoch)) return 0;
  // Output becoming due after this read's time stays queued.
  const uint64_t now = now_us_;
  size_t count = 0;
  while (count < buffer.size() && !output_.empty() && output_.front().due_us <= now) {
    Bytes& front = output_.front().bytes;
    const size_t taken = std::min(buffer.size() - count, front.size());
    // A partial read leaves the remainder at the front for the next read.
    Observe({.kind = LinkEvent::Kind::kRead, .bytes = taken, .output = output_.front().number});
    std::copy_n(front.begin(), taken, buffer.begin() + static_cast<std::ptrdiff_t>(count));
    front.erase(front.begin(), front.begin() + static_cast<std::ptrdiff_t>(taken));
    count += taken;
    if (front.empty()) output_.pop_front();
  }
  return count;
}

size_t SimulatedDevice::HostQueued(uint64_t epoch) {
  std::lock_guard lock(mutex_);
  Advance();
  if (!Connected(epoch)) return 0;
  size_t count = 0;
  for (const Output& output : output_) {
    // Stopping at the first output not yet due is enough because Queue appends non-decreasing due
    // times.
    if (output.due_us > now_us_) break;
    count += output.bytes.size();
  }
  return count;
}

void SimulatedDevice::HostPurge(uint64_t epoch) {
  std::lock_guard lock(mutex_);
  Advance();
  if (!Connected(epoch)) return;
  // Bytes still on the wire arrive after the purge; only what has arrived is discarded.
  while (!output_.empty() && output_.front().due_us <= now_us_)
    output_.pop_front();
}

uint64_t SimulatedDevice::TimeUs() {
  std::lock_guard lock(mutex_);
  return Now();
}

void SimulatedDevice::HostWait(uint64_t us) {
  uint32_t whole_ms = 0;
  {
    std::lock_guard lock(mutex_);
    // Now brings now_us_ up to the clock before the wait is added.
    Now();
    // The clock counts whole milliseconds; what is left over is kept as the device's lead on it,
    // so that many short transfers add up to their true time instead of a millisecond each.
    const uint64_t lead = sub_ms_lead_us_ + us;
    // With a 300 us lead and 2500 us asked: lead 2800, so 2 ms are paused, 800 us stay as lead,
    // and now_us_ gains 500 now and 2000 through the clock.
    whole_ms = static_cast<uint32_t>(std::min<uint64_t>(lead / kUsPerMs, UINT32_MAX));
    sub_ms_lead_us_ = lead - uint64_t{whole_ms} * kUsPerMs;
    now_us_ += us - uint64_t{whole_ms} * kUsPerMs;
  }
  // The pause runs outside the lock so other calls can reach the device meanwhile.
  if (whole_ms > 0) clock_.Pause(whole_ms);
}

void SimulatedDevice::HostAwaitOutput(uint64_t epoch, uint64_t max_us) {
  const std::optional<uint64_t> next = UsUntilNextOutput(epoch);
  // Output already due means no waiting.
  if (next && *next == 0) return;
  const uint64_t wait_us = next ? std::min(*next, max_us) : max_us;
  // Silence is reported only when nothing at all is queued.
  if (!next) {
    std::lock_guard lock(mutex_);
    Observe({.kind = LinkEvent::Kind::kSilence, .us = wait_us});
  }
  HostWait(wait_us);
}

void SimulatedDevice::SetLinkObserver(std::function<void(const LinkEvent&)> observer) {
  std::lock_guard lock(mutex_);
  link_observer_ = std::move(observer);
}

std::optional<uint64_t> SimulatedDevice::UsUntilNextOutput(uint64_t epoch) {
  std::lock_guard lock(mutex_);
  Advance();
  if (!Connected(epoch) || output_.empty()) return std::nullopt;
  return output_.front().due_us > now_us_ ? output_.front().due_us - now_us_ : 0;
}

DeviceState SimulatedDevice::Snapshot() {
  std::lock_guard lock(mutex_);
  Advance();
  // Returns a copy of the state as of this moment.
  return state_;
}

void SimulatedDevice::SetEventSink(std::function<void(const std::string&)> sink) {
  std::lock_guard lock(mutex_);
  sink_ = std::move(sink);
}

void SimulatedDevice::Queue(Bytes bytes) {
  // With the silent fault on, or no port, the reply is discarded rather than queued.
  if (silent_ || !port_) return;
  // Replies leave one after another: each starts when the device has turned the request round
  // and the previous reply is off the wire. The timeline is kept in microseconds.
  const LinkModel& link = options_.link;
  // With now 10000, latency 500, a 2 ms reply delay and the last due time at 9000, the reply
  // starts at 12500.
  const uint64_t start_us =
      std::max(now_us_ + link.latency_us + uint64_t{state_.timing.reply_delay_ms} * kUsPerMs,
               last_output_due_us_);
  last_output_due_us_ = start_us + link.TransferUs(bytes.size());
  Observe({.kind = LinkEvent::Kind::kOutput, .bytes = bytes.size(), .output = ++outputs_queued_});
  // Both halves carry the same output number.
  if (split_replies_ && bytes.size() > 1) {
    // The first half is there when the whole would have been; the rest a moment later.
    const auto half = static_cast<std::ptrdiff_t>(bytes.size() / 2);
    output_.push_back(
        Output{last_output_due_us_, Bytes(bytes.begin(), bytes.begin() + half), outputs_queued_});
    last_output_due_us_ += kSplitReplyGapUs;
    bytes.erase(bytes.begin(), bytes.begin() + half);
  }
  output_.push_back(Output{last_output_due_us_, std::move(bytes), outputs_queued_});
}

void SimulatedDevice::Reply(const Bytes& body) {
  StepReply("", body);
}

void SimulatedDevice::StepReply(const std::string& step, const Bytes& body) {
  // Every mode but normal uses the flagged framing.
  const bool flagged = state_.mode != DeviceMode::kNormal;
  const auto aimed_here = [&](const std::optional<std::string>& target) {
    return target && (*target == phase_ || (!step.empty() && *target == step));
  };
  // Drop and corrupt each strike once per device, in their phase or in the named step.
  if (!drop_used_ && aimed_here(options_.faults.drop_reply_in)) {
    drop_used_ = true;
    Event("fault: reply dropped in " + *options_.faults.drop_reply_in);
    return;
  }
  bool corrupt = false;
  if (!corrupt_used_ && aimed_here(options_.faults.corrupt_crc_in)) {
    corrupt_used_ = corrupt = true;
    Event("fault: reply CRC corrupted in " + *options_.faults.corrupt_crc_in);
  }
  Queue(BuildReplyFrame(body, flagged ? ReplyFraming::kFlagged : ReplyFraming::kDiag, corrupt));
}

void SimulatedDevice::SendRaw(const Bytes& bytes) {
  Queue(bytes);
}

void SimulatedDevice::EnterPhase(const std::string& phase) {
  // Re-entering the current phase neither resets phase_bytes_ nor logs it again.
  if (phase == phase_) return;
  phase_ = phase;
  phase_bytes_ = 0;
  state_.phase_log.push_back(phase);
  // On the event output too, so that a program watching the simulator can act at a phase.
  Event("phase " + phase);
  // Silence and split replies switch on once and stay on.
  if (options_.faults.silent_from == phase && !silent_) {
    silent_ = true;
    Event("fault: silent from " + phase);
  }
  if (options_.faults.split_replies_from == phase && !split_replies_) {
    split_replies_ = true;
    Event("fault: replies split from " + phase);
  }
}

void SimulatedDevice::CheckDisconnect() {
  const FaultPlan& faults = options_.faults;
  // The disconnect fault fires at most once per device.
  if (disconnect_used_ || faults.disconnect_in != phase_ ||
      phase_bytes_ < faults.disconnect_after_bytes) {
    return;
  }
  disconnect_used_ = true;
  PowerCut();
}

void SimulatedDevice::LeaveBus(const std::string& reason) {
  if (port_) Event("port removed " + port_->name);
  port_.reset();
  // The new epoch makes open host handles fail, and queued output is lost with the port.
  ++epoch_;
  output_.clear();
  last_output_due_us_ = 0;
  state_.mode = DeviceMode::kRebooting;
  EnterPhase(reason);
  Event("mode rebooting");
}

void SimulatedDevice::PowerCut() {
  Event(Format("fault: disconnect in %s after %llu bytes", phase_.c_str(),
               static_cast<unsigned long long>(phase_bytes_)));
  // A power cut cancels every pending event, including a reboot in progress.
  events_.clear();
  reboot_pending_ = false;
  starting_ = false;
  LeaveBus("power-cut");
  // The device comes back in the boot downloader, whatever mode it was in before.
  Schedule(now_us_ + ScaledUs(state_.timing.power_cut_return_ms),
           [this] { EnterMode(DeviceMode::kBootDownloader); });
}

void SimulatedDevice::Reboot(DeviceMode target, uint32_t leave_ms, uint32_t return_ms) {
  // A second request while a reboot or switch is pending is ignored.
  if (reboot_pending_) return;
  reboot_pending_ = true;
  // Noted before leaving the bus, while the mode is still programmer.
  NoteFlashOutcome();
  const uint64_t leave = now_us_ + ScaledUs(leave_ms);
  Schedule(leave, [this] { LeaveBus("rebooting"); });
  Schedule(leave + ScaledUs(return_ms), [this, target] {
    reboot_pending_ = false;
    EnterMode(target);
  });
}

void SimulatedDevice::NoteFlashOutcome() {
  if (state_.mode == DeviceMode::kProgrammer && !streaming_.closed().empty()) {
    // New versions are applied at the next normal start only if every upgrade partition was
    // closed. If streaming closed none, the earlier flag stands.
    new_versions_pending_ = std::ranges::all_of(state_.upgrade_partitions, [&](const auto& name) {
      return streaming_.closed().contains(name);
    });
  }
}

void SimulatedDevice::SwitchInPlace(DeviceMode target, uint32_t start_ms) {
  if (reboot_pending_) return;
  reboot_pending_ = true;
  // The port and epoch are kept so the host's handle stays valid, while starting_ holds off
  // routing until the target mode starts.
  starting_ = true;
  Schedule(now_us_ + ScaledUs(start_ms), [this, target] {
    reboot_pending_ = false;
    starting_ = false;
    Event("mode " + ModeName(target) + " on the same port");
    StartMode(target);
  });
}

void SimulatedDevice::Schedule(uint64_t due_us, std::function<void()> action) {
  // upper_bound keeps events with equal due times in the order they were scheduled.
  const auto later = std::ranges::upper_bound(events_, due_us, {}, &TimedEvent::due_us);
  events_.insert(later, TimedEvent{due_us, std::move(action)});
}

void SimulatedDevice::EnterMode(DeviceMode mode) {
  output_.clear();
  last_output_due_us_ = 0;
  if (mode == DeviceMode::kRebooting) {
    state_.mode = mode;
    return;
  }
  const PortNaming& naming = state_.ports;
  std::string name = naming.diag_name;
  int com = naming.diag_com;
  if (mode == DeviceMode::kBootDownloader) name = naming.loader_name;
  if (mode == DeviceMode::kProgrammer) name = naming.programmer_name;
  // Normal mode uses the diag COM number; every other mode uses the download COM number.
  if (mode != DeviceMode::kNormal) com = naming.download_com;
  ++epoch_;
  port_ = DevicePort{Format("%s (COM%d)", name.c_str(), com), com, epoch_};
  Event("mode " + ModeName(mode));
  Event("port appeared " + port_->name);
  StartMode(mode);
}

void SimulatedDevice::StartMode(DeviceMode mode) {
  state_.mode = mode;
  // Reset so a partial frame from the previous mode does not carry over.
  deframer_.Reset();
  switch (mode) {
    case DeviceMode::kNormal:
      diag_.Reset();
      if (new_versions_pending_) {
        state_.versions = state_.versions_after_flash;
        new_versions_pending_ = false;
        Event("new firmware version " + state_.versions[kVersionCount - 1]);
      }
      break;
    case DeviceMode::kBootDownloader:
      dmss_.Reset();
      break;
    case DeviceMode::kProgrammer:
      streaming_.Reset();
      break;
    case DeviceMode::kRebooting:
      return;
  }
  // Each mode start also enters the phase named after that mode.
  EnterPhase(ModeName(mode));
}

void SimulatedDevice::Event(const std::string& text) {
  // Most callers hold mutex_, so the sink runs under the device's lock.
  if (sink_) sink_(text);
}

void SimulatedDevice::SetRequestSink(std::function<void(std::span<const uint8_t>)> sink) {
  std::lock_guard lock(mutex_);
  request_sink_ = std::move(sink);
}

void SimulatedDevice::RequestReceived(std::span<const uint8_t> body) {
  // Only bodies of frames with a valid CRC reach here, before the handler sees them.
  if (request_sink_) request_sink_(body);
}

}  // namespace tandor::sim
