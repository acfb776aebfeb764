// The simulated hotspot: its stores, its mode (normal firmware, boot downloader, flash programmer,
// rebooting) and the port it shows for that mode, the protocol handlers of each mode, timed mode
// changes on a Clock, the link model and the faults of the run.
//
// The host side talks to it through a connection: the port's epoch, taken when the port was
// opened. Every re-enumeration starts a new epoch, so a handle opened before it is dead, as a
// Windows handle on a removed USB port is. Time is read from the Clock on every call and pending
// events run lazily, so on a VirtualClock everything is deterministic. Safe to call from several
// threads.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "device_framing.h"
#include "device_io.h"
#include "device_state.h"
#include "diag_handler.h"
#include "dmss_handler.h"
#include "fault_plan.h"
#include "link_model.h"
#include "platform/clock.h"
#include "sahara_handler.h"
#include "streaming_handler.h"

namespace tandor::sim {

struct DevicePort {
  std::string name;  // the friendly name, "... (COMn)"
  int com_number = 0;
  uint64_t epoch = 0;
};

// What crossed the link, in the order it happened, for a benchmark that works out how long the
// same traffic takes on the link alone. Writes and outputs carry their byte counts; a read names
// the output it took bytes of; a silence is a host wait with nothing on its way.
struct LinkEvent {
  enum class Kind { kWrite, kOutput, kRead, kSilence };
  Kind kind = Kind::kWrite;
  uint64_t bytes = 0;
  uint64_t output = 0;  // kOutput, kRead: the output's number
  uint64_t us = 0;      // kSilence: how long the host waited
};

struct SimulationOptions {
  FaultPlan faults;
  LinkModel link;
  // The device's own pauses (time off the bus) are multiplied by this, so that it keeps pace with
  // a tool whose long pauses are scaled the same way.
  double delay_scale = 1.0;
  // The device is not plugged in at the start; the first Plug brings it up as the state describes
  // it (in the state's mode).
  bool start_unplugged = false;
};

class SimulatedDevice final : private DeviceIo {
 public:
  SimulatedDevice(Clock& clock, DeviceState state, SimulationOptions options = {});

  // The port the device shows now; nullopt while it is off the bus.
  std::optional<DevicePort> CurrentPort();

  // Host side, on the connection of `epoch`. A stale epoch fails (false, 0).
  bool HostOpen(uint64_t epoch);
  size_t HostWrite(uint64_t epoch, std::span<const uint8_t> bytes);
  size_t HostRead(uint64_t epoch, std::span<uint8_t> buffer);
  size_t HostQueued(uint64_t epoch);
  void HostPurge(uint64_t epoch);
  // Microseconds until the next reply byte arrives on this connection, if one is on its way.
  std::optional<uint64_t> UsUntilNextOutput(uint64_t epoch);
  // The host's side of the link waits `us` microseconds (a transfer): the clock moves on by the
  // whole milliseconds, the device's own time by all of it.
  void HostWait(uint64_t us);
  // The host waits for the next reply byte on this connection, at most `max_us`.
  void HostAwaitOutput(uint64_t epoch, uint64_t max_us);
  // Receives every LinkEvent from now on.
  void SetLinkObserver(std::function<void(const LinkEvent&)> observer);

  const LinkModel& link() const { return options_.link; }
  // The device's time in microseconds since it was made: the clock's, plus what link transfers
  // below a millisecond have added.
  uint64_t TimeUs();

  // The device is pulled out: its port disappears at once and every handle on it is dead; what
  // it was doing stops. Nothing happens while it is unplugged already.
  void Unplug();
  // The device is put back in and powers up; its port appears after the plug-in time. It boots
  // its firmware, or the boot downloader when a partition was left half written; the new
  // versions when every upgrade partition was written. Nothing happens while it is plugged in.
  void Plug();
  bool plugged();

  // A copy of the stores and the phase log.
  DeviceState Snapshot();
  // Receives one line per event (phase entered, port appeared, mode, image written, ...).
  void SetEventSink(std::function<void(const std::string&)> sink);
  // Receives the body of every request frame that passed its CRC (DIAG, DMSS, streaming; not the
  // raw transfers' data or Sahara packets), under the device's lock.
  void SetRequestSink(std::function<void(std::span<const uint8_t>)> sink);

 private:
  // Times on the device are in microseconds, so that a link of USB speed keeps its true pace.
  struct Output {
    uint64_t due_us;
    Bytes bytes;
    uint64_t number = 0;
  };
  struct TimedEvent {
    uint64_t due_us;
    std::function<void()> action;
  };

  uint64_t Now();
  // Runs the timed events that are due (mode changes).
  void Advance();
  bool Connected(uint64_t epoch) const;
  void Route(std::span<const uint8_t> bytes);
  // Runs `action` once the clock reaches `due_us`; events run in the order of their times.
  void Schedule(uint64_t due_us, std::function<void()> action);
  // Shows the port of `mode` (a new connection) and starts the mode.
  void EnterMode(DeviceMode mode);
  // The mode's handler starts afresh; the port stays as it is.
  void StartMode(DeviceMode mode);
  void LeaveBus(const std::string& reason);
  // Leaving the programmer: the new versions boot next time when every upgrade partition was
  // written since it started.
  void NoteFlashOutcome();
  // The mode a power-up starts in.
  DeviceMode PowerUpMode() const;
  void PowerCut();
  // A device pause of `ms`, scaled, in microseconds.
  uint64_t ScaledUs(uint32_t ms) const;
  void Queue(Bytes bytes);
  // How many of the `offered` bytes of a host write the device takes (a short-write fault).
  size_t Acceptable(size_t offered);
  // The next piece of a host write: at most kReceivePieceBytes, and cut where an armed
  // disconnect strikes, so that it lands on the byte it names.
  size_t NextPiece(size_t remaining) const;
  void CheckDisconnect();
  void Observe(const LinkEvent& event) {
    if (link_observer_) link_observer_(event);
  }

  // DeviceIo
  void Reply(const Bytes& body) override;
  void StepReply(const std::string& step, const Bytes& body) override;
  void SendRaw(const Bytes& bytes) override;
  void EnterPhase(const std::string& phase) override;
  void Reboot(DeviceMode target, uint32_t leave_ms, uint32_t return_ms) override;
  void SwitchInPlace(DeviceMode target, uint32_t start_ms) override;
  void Event(const std::string& text) override;
  void RequestReceived(std::span<const uint8_t> body) override;

  std::mutex mutex_;
  Clock& clock_;
  uint32_t last_tick_ = 0;
  uint64_t now_us_ = 0;
  // How far the device's time runs ahead of the clock's last whole millisecond (below 1000).
  uint64_t sub_ms_lead_us_ = 0;

  DeviceState state_;
  SimulationOptions options_;
  DiagHandler diag_;
  DmssHandler dmss_;
  SaharaHandler sahara_;
  StreamingHandler streaming_;
  RequestDeframer deframer_;

  std::optional<DevicePort> port_;
  uint64_t epoch_ = 0;
  std::deque<Output> output_;
  uint64_t last_output_due_us_ = 0;
  std::deque<TimedEvent> events_;
  bool reboot_pending_ = false;
  bool starting_ = false;  // a mode change on the same port is under way: bytes are ignored
  bool plugged_ = true;
  std::optional<DeviceMode> first_plug_mode_;  // set while a device absent at the start waits
  bool new_versions_pending_ = false;

  std::string phase_;
  uint64_t phase_bytes_ = 0;
  bool silent_ = false;
  bool split_replies_ = false;
  bool corrupt_used_ = false;
  bool drop_used_ = false;
  bool disconnect_used_ = false;
  uint32_t short_writes_ = 0;
  std::function<void(const std::string&)> sink_;
  std::function<void(const LinkEvent&)> link_observer_;
  std::function<void(std::span<const uint8_t>)> request_sink_;
  uint64_t outputs_queued_ = 0;
};

}  // namespace tandor::sim
