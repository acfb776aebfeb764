// The device side of the vendor DIAG subsystems: Wi-Fi MAC (0xCE/0xCF, 0xFA, 0xD3, 0xC8), auto-run
// (0xA1), download mode (0xAA), the device-side NV backup and calibration-file jobs (0xF0), the
// Wi-Fi calibration chunks (0xCD), the Wi-Fi settings restore steps (0xD0) and the partition table
// read (0xC9).
#pragma once

#include <optional>
#include <span>

#include "device_io.h"
#include "device_state.h"
#include "fault_plan.h"

namespace tandor::sim {

class VendorHandler {
 public:
  VendorHandler(DeviceState& state, DeviceIo& io, const FaultPlan& faults)
      : state_(state), io_(io), faults_(faults) {}

  // The reply body, or nullopt when the request is not a vendor command this device knows.
  std::optional<Bytes> Handle(std::span<const uint8_t> request);

 private:
  std::optional<Bytes> Mac(std::span<const uint8_t> request);
  std::optional<Bytes> F0(std::span<const uint8_t> request);
  std::optional<Bytes> CalibrationChunk(std::span<const uint8_t> request);
  Bytes ReadCalibrationChunk(std::span<const uint8_t> request);
  Bytes WriteCalibrationChunk(std::span<const uint8_t> request);
  Bytes PollJob(std::span<const uint8_t> request, bool step7);
  void FinishNvBackupJob();

  DeviceState& state_;
  DeviceIo& io_;
  const FaultPlan& faults_;

  // 0xF0 device-side NV backup: ids gathered over the batches, then a job polled to completion.
  std::vector<uint16_t> backup_ids_;
  bool nv_job_running_ = false;
  uint32_t nv_job_polls_ = 0;
  uint8_t nv_job_state_ = 0;
  uint32_t nv_job_value1_ = 0;
  uint32_t nv_job_value2_ = 0;
  // 0xF0 05/06 calibration-file job, polled with step 7.
  bool cal_job_running_ = false;
  uint32_t cal_job_polls_ = 0;
  uint8_t cal_job_state_ = 0;

  // 0xCD 69 read cursor (reset by 0xCD 03) and 0xCD 68 write target.
  size_t read_file_ = 0;
  size_t read_offset_ = 0;
  uint8_t write_file_ = 0;
};

}  // namespace tandor::sim
