#include "vendor_handler.h"

#include <algorithm>

#include "platform/text_format.h"

namespace tandor::sim {
namespace {

constexpr uint8_t kDiagSubsys = 0x4B;
constexpr uint8_t kStatusOk = 0;
constexpr uint8_t kStatusFailed = 1;
constexpr uint8_t kJobBusy = 5;
constexpr size_t kCalChunkBytes = 120;
constexpr size_t kF0RecordIds = 50;
constexpr uint32_t kNvJobErrorValue = 4;  // the NV status "Command failed"

Bytes Echo(std::span<const uint8_t> request, size_t count, uint8_t status) {
  Bytes reply(request.begin(), request.begin() + static_cast<std::ptrdiff_t>(count));
  reply.push_back(status);
  return reply;
}

}  // namespace

std::optional<Bytes> VendorHandler::Handle(std::span<const uint8_t> request) {
  if (request.size() < 4 || request[0] != kDiagSubsys) return std::nullopt;
  switch (request[1]) {
    case 0xCE:
    case 0xCF:
    case 0xFA:
    case 0xD3:
    case 0xC8:
      return Mac(request);
    case 0xA1:  // auto-run
      if (request[2] != 0 || request[3] != 0) return std::nullopt;
      io_.Event("autorun");
      return Echo(request, 4, kStatusOk);
    case 0xAA:  // download mode setting: 00 special download mode, 02 enable download mode
      if (request.size() < 5) return std::nullopt;
      io_.Event(Format("download mode setting %u", request[4]));
      return Echo(request, 4, kStatusOk);
    case 0xF0:
      return F0(request);
    case 0xCD:
      return CalibrationChunk(request);
    case 0xD0:  // 00 02 restores the Wi-Fi SSID, 00 03 the Wi-Fi password, from the device's copy
      if (request[2] != 0 || (request[3] != 2 && request[3] != 3)) return std::nullopt;
      io_.Event(request[3] == 2 ? "wifi ssid restored" : "wifi password restored");
      return Echo(request, 4, kStatusOk);
    case 0xC9: {  // partition table read
      if (request[2] != 0x0F || request[3] != 0) return std::nullopt;
      Bytes reply(request.begin(), request.begin() + 4);
      PutLe(reply, 0, 2);
      PutLe(reply, static_cast<uint32_t>(state_.partition_table.size()), 2);
      PutBytes(reply, state_.partition_table);
      return reply;
    }
    default:
      return std::nullopt;
  }
}

std::optional<Bytes> VendorHandler::Mac(std::span<const uint8_t> request) {
  auto& mac = state_.wifi_mac;
  const auto store = [&](size_t offset) {
    std::copy_n(request.begin() + static_cast<std::ptrdiff_t>(offset), 6, mac.begin());
    io_.Event("wifi mac written " + MacText(mac));
  };
  const uint8_t subsystem = request[1];
  if (subsystem == 0xCE && request.size() == 11 && request[4] == 6) {  // kind 0 write
    store(5);
    return Bytes{0x4B, 0xCE, 0, 0, kStatusOk};
  }
  if (subsystem == 0xCF && request[2] == 0 && request[3] == 1) {  // kind 0 read
    Bytes reply = Echo(request, 4, kStatusOk);
    PutBytes(reply, mac);
    return reply;
  }
  if (subsystem == 0xFA && request[2] == 6 && request.size() == 11) {  // kind 1 write
    store(5);
    return Bytes{0x4B, 0xFA, 0x06, 0, kStatusOk};
  }
  if (subsystem == 0xFA && request[2] == 5) {  // kind 1 read
    Bytes reply = Echo(request, 4, kStatusOk);
    PutBytes(reply, mac);
    return reply;
  }
  if (subsystem == 0xD3 && request.size() == 11) {  // kind 2: 01 00 write, 00 00 read
    if (request[2] == 1)
      store(4);
    else if (request[2] != 0)
      return std::nullopt;
    Bytes reply{0x4B, 0xD3, request[2], 0};
    PutBytes(reply, mac);
    reply.push_back(kStatusOk);
    return reply;
  }
  if (subsystem == 0xC8 && request[2] == 2 && request.size() == 10) {  // kind 3 write
    store(4);
    return Echo(request, 4, kStatusOk);
  }
  if (subsystem == 0xC8 && request[2] == 1) {  // kind 3 read
    Bytes reply = Echo(request, 4, kStatusOk);
    PutBytes(reply, mac);
    return reply;
  }
  return std::nullopt;
}

std::optional<Bytes> VendorHandler::F0(std::span<const uint8_t> request) {
  const uint8_t sub = request[2];
  if (request[3] != 0) return std::nullopt;
  switch (sub) {
    case 0x00: {  // one batch of ids: flag, count, 200-byte id block (+ the rest of the record)
      const auto more = ReadLe(request, 4, 1);
      const auto count = ReadLe(request, 5, 2);
      if (!more || !count || *count > kF0RecordIds || request.size() < 7 + 4 * *count)
        return Echo(request, 4, kStatusFailed);
      for (uint32_t i = 0; i < *count; ++i)
        backup_ids_.push_back(static_cast<uint16_t>(*ReadLe(request, 7 + 4 * i, 4)));
      if (*more == 0) {
        nv_job_running_ = true;
        nv_job_polls_ = 0;
        io_.EnterPhase("device-nv-backup");
      }
      return Echo(request, 4, kStatusOk);
    }
    case 0x01:
      return PollJob(request, false);
    case 0x02:
      return Echo(request, 4, kStatusOk);
    case 0x05:    // the device copies its Wi-Fi calibration files aside
    case 0x06: {  // and puts them back
      cal_job_running_ = true;
      cal_job_polls_ = 0;
      if (sub == 0x05) {
        state_.device_cal_backup = state_.wifi_cal_files;
        state_.device_cal_backup_valid = true;
        cal_job_state_ = 0;
      } else if (state_.device_cal_backup_valid) {
        state_.wifi_cal_files = state_.device_cal_backup;
        cal_job_state_ = 0;
      } else {
        cal_job_state_ = kStatusFailed;
      }
      io_.Event(sub == 0x05 ? "device wifi calibration backup" : "device wifi calibration restore");
      return Echo(request, 4, kStatusOk);
    }
    case 0x07:
      return PollJob(request, true);
    default:
      return std::nullopt;
  }
}

// Poll reply: echo, status, state, value 1, value 2. A job answers "busy" for the configured
// number of polls, then its result.
Bytes VendorHandler::PollJob(std::span<const uint8_t> request, bool step7) {
  bool& running = step7 ? cal_job_running_ : nv_job_running_;
  uint32_t& polls = step7 ? cal_job_polls_ : nv_job_polls_;
  Bytes reply = Echo(request, 4, kStatusOk);
  uint8_t job_state = kStatusFailed;
  if (running && polls < state_.timing.busy_polls) {
    ++polls;
    job_state = kJobBusy;
  } else if (running) {
    running = false;
    if (!step7) FinishNvBackupJob();
    job_state = step7 ? cal_job_state_ : nv_job_state_;
  }
  reply.push_back(job_state);
  PutLe(reply, step7 ? 0 : nv_job_value1_, 4);
  PutLe(reply, step7 ? 0 : nv_job_value2_, 4);
  return reply;
}

// Copies the named NV items the device holds aside. The list also names EFS item-file ids, which
// are no NV items; ids the device does not hold are skipped, so the job ends in state 0. A job
// the fault plan fails leaves no copy.
void VendorHandler::FinishNvBackupJob() {
  state_.device_nv_backup.clear();
  nv_job_state_ = 0;
  nv_job_value1_ = nv_job_value2_ = 0;
  if (const auto& failure = faults_.nv_backup_failure) {
    const uint32_t first_id = backup_ids_.empty() ? 0 : backup_ids_.front();
    const uint32_t count = static_cast<uint32_t>(backup_ids_.size());
    nv_job_state_ = failure->state;
    if (failure->state == 1 || failure->state == 3) nv_job_value1_ = first_id;
    if (failure->state == 2) nv_job_value1_ = count > 0 ? count - 1 : 1;
    if (failure->state == 3) nv_job_value2_ = kNvJobErrorValue;
    nv_job_value1_ = failure->value1.value_or(nv_job_value1_);
    nv_job_value2_ = failure->value2.value_or(nv_job_value2_);
    io_.Event(Format("fault: device nv backup ends in state %u (%u, %u)", nv_job_state_,
                     nv_job_value1_, nv_job_value2_));
    backup_ids_.clear();
    return;
  }
  for (uint16_t id : backup_ids_) {
    const NvItem* item = state_.FindNv(id);
    if (item != nullptr) state_.device_nv_backup[id] = *item;
  }
  io_.Event(Format("device nv backup of %zu items", state_.device_nv_backup.size()));
  backup_ids_.clear();
}

std::optional<Bytes> VendorHandler::CalibrationChunk(std::span<const uint8_t> request) {
  if (request[3] != 0) return std::nullopt;
  switch (request[2]) {
    case 0x03:  // prepares the calibration transfer: the next read starts at file 1
      read_file_ = 0;
      read_offset_ = 0;
      write_file_ = 0;
      return Echo(request, 4, kStatusOk);
    case 0x69:
      return ReadCalibrationChunk(request);
    case 0x68:
      return WriteCalibrationChunk(request);
    default:
      return std::nullopt;
  }
}

// Reply: echo, status, file number (from 1), more-files flag, length (16-bit), data. A file ends
// with a chunk shorter than 120 bytes (possibly empty); the flag says whether another file follows.
Bytes VendorHandler::ReadCalibrationChunk(std::span<const uint8_t> request) {
  const auto& files = state_.wifi_cal_files;
  Bytes reply = Echo(request, 4, kStatusOk);
  if (read_file_ >= files.size()) {  // nothing (more) to deliver
    reply.push_back(static_cast<uint8_t>(read_file_ + 1));
    reply.push_back(0);
    PutLe(reply, 0, 2);
    return reply;
  }
  const Bytes& file = files[read_file_];
  const size_t taken = std::min(kCalChunkBytes, file.size() - read_offset_);
  reply.push_back(static_cast<uint8_t>(read_file_ + 1));
  reply.push_back(read_file_ + 1 < files.size() ? 1 : 0);
  PutLe(reply, static_cast<uint32_t>(taken), 2);
  reply.insert(reply.end(), file.begin() + static_cast<std::ptrdiff_t>(read_offset_),
               file.begin() + static_cast<std::ptrdiff_t>(read_offset_ + taken));
  read_offset_ += taken;
  if (taken < kCalChunkBytes) {
    ++read_file_;
    read_offset_ = 0;
  }
  return reply;
}

// Request: header, file number, more flag, length (16-bit), data. The first chunk of a file
// starts it afresh; the chunk with the more flag clear ends the set, which then holds exactly the
// files up to that number.
Bytes VendorHandler::WriteCalibrationChunk(std::span<const uint8_t> request) {
  const auto file_number = ReadLe(request, 4, 1);
  const auto more = ReadLe(request, 5, 1);
  const auto length = ReadLe(request, 6, 2);
  if (!file_number || !more || !length || *file_number == 0 || *length > kCalChunkBytes ||
      request.size() != 8 + *length) {
    return Echo(request, 4, kStatusFailed);
  }
  auto& files = state_.wifi_cal_files;
  if (files.size() < *file_number) files.resize(*file_number);
  Bytes& file = files[*file_number - 1];
  if (write_file_ != *file_number) {
    file.clear();
    write_file_ = static_cast<uint8_t>(*file_number);
  }
  file.insert(file.end(), request.begin() + 8, request.end());
  if (*more == 0) {
    files.resize(*file_number);
    write_file_ = 0;
    io_.Event(Format("wifi calibration files written: %zu", files.size()));
  }
  return Echo(request, 4, kStatusOk);
}

}  // namespace tandor::sim
