#include "platform/single_instance.h"

#include <windows.h>

#include "platform/win32/wide_text.h"

namespace tandor {

struct SingleInstance::Handle {
  HANDLE mutex = nullptr;
};

SingleInstance::SingleInstance(const std::string& name) : handle_(std::make_unique<Handle>()) {
  const std::wstring wide_name = win32::WideFromUtf8(name);
  // Only the mutex's existence counts; it is never waited on.
  handle_->mutex = ::CreateMutexW(nullptr, FALSE, wide_name.c_str());
  already_running_ = ::GetLastError() == ERROR_ALREADY_EXISTS;
}

SingleInstance::~SingleInstance() {
  if (handle_->mutex != nullptr) ::CloseHandle(handle_->mutex);
}

}  // namespace tandor
