#include "app/station.h"

#include <algorithm>

namespace tandor {

Station::~Station() {
  for (auto& slot : slots_) {
    if (slot && slot->thread.joinable()) slot->thread.join();
  }
}

void Station::Run(const std::atomic<bool>& stop) {
  // The looks' pause is cut into short steps so that a stop is seen within one.
  constexpr uint32_t kStepMs = 100;
  while (!stop.load()) {
    Look();
    for (uint32_t waited = 0; waited < kLookPauseMs && !stop.load(); waited += kStepMs) {
      environment_.clock.Pause(kStepMs);
    }
  }
  results_.Stopping(Running());
  // Each running upgrade ends by itself, its every wait bounded; they are waited for on the clock.
  while (Running() > 0)
    environment_.clock.Pause(kStepMs);
  for (auto& slot : slots_) {
    if (slot && slot->thread.joinable()) slot->thread.join();
  }
}

void Station::Look() {
  std::vector<PortInfo> present;
  if (!environment_.ports.Enumerate(present)) return;
  EndFinished(present);
  // A device that is off the bus comes back on a port nobody owns yet: until it has, no new port
  // can be told from its own.
  if (claims_.AnyOwnerAway(present)) {
    seen_before_.clear();
    return;
  }
  std::set<int32_t> unowned;
  for (int32_t com : DevicePortNumbers(present)) {
    if (!claims_.OwnerOf(com)) unowned.insert(com);
  }
  for (int32_t com : unowned) {
    if (seen_before_.contains(com) && FreeSlot() >= 0) StartDevice(com);
  }
  seen_before_ = std::move(unowned);
}

void Station::EndFinished(const std::vector<PortInfo>& present) {
  const std::set<int32_t> numbers = DevicePortNumbers(present);
  for (size_t index = 0; index < slots_.size(); ++index) {
    auto& slot = slots_[index];
    if (!slot || !slot->finished.load()) continue;
    // A finished device keeps its ports while it stays plugged in, so that it is not taken for a
    // new one; once they are all gone, the slot is free.
    const std::vector<int32_t> owned = claims_.PortsOf(static_cast<int>(index));
    if (std::ranges::any_of(owned, [&](int32_t com) { return numbers.contains(com); })) continue;
    if (slot->thread.joinable()) slot->thread.join();
    claims_.Release(static_cast<int>(index));
    slot.reset();
  }
}

int Station::FreeSlot() const {
  for (size_t index = 0; index < slots_.size(); ++index) {
    if (!slots_[index]) return static_cast<int>(index);
  }
  return -1;
}

size_t Station::Running() const {
  return static_cast<size_t>(std::ranges::count_if(
      slots_, [](const auto& slot) { return slot && !slot->finished.load(); }));
}

void Station::StartDevice(int32_t com) {
  const int index = FreeSlot();
  if (index < 0 || !claims_.Claim(com, index)) return;
  auto slot = std::make_unique<Slot>();
  slot->run = std::make_unique<DeviceRun>(environment_, claims_, index, com, devices_);
  Slot& started = *slot;
  slots_[static_cast<size_t>(index)] = std::move(slot);
  started.thread = std::thread([this, &started] { RunDevice(started); });
}

void Station::RunDevice(Slot& slot) {
  DeviceRun& run = *slot.run;
  bool done_before = false;
  if (run.Identify() && !run.Imei().empty()) {
    std::lock_guard guard(done_lock_);
    done_before = done_.contains(run.Imei());
  }
  if (done_before) {
    const DeviceOutcome outcome = run.Skip(RESULT_SUCCESS, {}, true);
    std::lock_guard guard(results_lock_);
    results_.DeviceAlreadyDone(outcome);
    slot.finished.store(true);
    return;
  }
  started_.fetch_add(1);
  if (run.Silent()) {
    // Only the book can tell which backup is this device's: other devices come and go meanwhile.
    std::string refusal;
    const std::string folder =
        BackupForSilentDevice(environment_, run.Snapshot().port, false, refusal);
    if (folder.empty()) {
      Finish(slot, run.Skip(-1, refusal));
      return;
    }
    run.UseBackup(folder);
    ClaimNotedPorts(environment_, claims_, run.Snapshot().slot, folder);
  }
  Finish(slot, run.Upgrade());
}

void Station::Finish(Slot& slot, DeviceOutcome outcome) {
  {
    std::lock_guard guard(done_lock_);
    if (outcome.result == RESULT_SUCCESS && !outcome.imei.empty()) done_.insert(outcome.imei);
  }
  {
    std::lock_guard guard(results_lock_);
    std::string error;
    if (!NoteKeptBackup(environment_, claims_, outcome, error)) {
      outcome.reason += outcome.reason.empty() ? error : "; " + error;
    }
    results_.DeviceFinished(outcome);
  }
  slot.finished.store(true);
}

}  // namespace tandor
