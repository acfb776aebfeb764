/*
 * Each accessor of AppState's shared fields takes the object's mutex for a single read or write,
 * and the getters return copies. Callers therefore never keep a reference into state that another
 * thread may change.
 */
#include "app/app_state.h"

namespace tandor {

PortRecord AppState::Request() const {
  const std::lock_guard guard(lock_);
  return request_;
}

void AppState::SetRequest(const PortRecord& record) {
  const std::lock_guard guard(lock_);
  request_ = record;
}

void AppState::SetRequestPort(int32_t port) {
  const std::lock_guard guard(lock_);
  request_.port = port;
}

std::string AppState::DeviceVersion() const {
  const std::lock_guard guard(lock_);
  return device_version_;
}

std::string AppState::DeviceBuildVersion() const {
  const std::lock_guard guard(lock_);
  return device_build_version_;
}

std::string AppState::DeviceImei() const {
  const std::lock_guard guard(lock_);
  return device_imei_;
}

void AppState::SetDeviceVersions(std::string version, std::string build_version) {
  const std::lock_guard guard(lock_);
  // Both versions are set under one lock, so a reader never sees one updated without the other.
  device_version_ = std::move(version);
  device_build_version_ = std::move(build_version);
}

void AppState::SetDeviceImei(std::string imei) {
  const std::lock_guard guard(lock_);
  device_imei_ = std::move(imei);
}

}  // namespace tandor
